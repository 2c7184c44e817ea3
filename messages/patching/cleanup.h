#pragma once

#include <string>
#include <tuple>

#include "common/runtime/json/fields.h"

namespace patching {

struct CleanUpInputMessage {
  std::string DownloadFolderPath;  // a name in the working directory

  static constexpr auto kJsonFields =
      std::tuple{json::Field("downloadFolderPath", &CleanUpInputMessage::DownloadFolderPath)};
};

}  // namespace patching
