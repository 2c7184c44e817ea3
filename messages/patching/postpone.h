#pragma once

#include <string>
#include <tuple>

#include "common/runtime/json/fields.h"
#include "common/runtime/util/time_text.h"

namespace patching {

// Has no members, but must still be a JSON object (or null).
struct PostponeInputMessage {
  static constexpr auto kJsonFields = std::tuple<>{};
};

struct PostponeResultResponseMessage {
  util::Time TimestampUTC;
  std::string Metadata;  // always empty

  static constexpr auto kJsonFields =
      std::tuple{json::Field("timestampUTC", &PostponeResultResponseMessage::TimestampUTC),
                 json::Field("metadata", &PostponeResultResponseMessage::Metadata)};
};

}  // namespace patching
