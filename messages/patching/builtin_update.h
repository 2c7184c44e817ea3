#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "common/runtime/json/bytes.h"
#include "common/runtime/json/fields.h"

namespace patching {

// One built-in update item; `Params` holds the JSON text of the record its
// type names.
struct BuiltInUpdateInputMessage {
  std::string ExecutionID;
  std::string Type;  // "config_file", "folder_permission" or "registry"
  json::Bytes Params;

  static constexpr auto kJsonFields = std::tuple{
      json::Field("executionID", &BuiltInUpdateInputMessage::ExecutionID),
      json::Field("type", &BuiltInUpdateInputMessage::Type),
      json::Field("params", &BuiltInUpdateInputMessage::Params)};
};

using BuiltInUpdateInputMessageList = std::vector<BuiltInUpdateInputMessage>;

struct ConfigFileParams {
  std::vector<std::string> Files;  // candidates, in order of preference
  std::string Find;
  std::string Replace;

  static constexpr auto kJsonFields =
      std::tuple{json::Field("files", &ConfigFileParams::Files), json::Field("find", &ConfigFileParams::Find),
                 json::Field("replace", &ConfigFileParams::Replace)};
};

struct FolderPermissionParams {
  std::string Dir;
  std::uint32_t Mode = 0;  // permission bits 0-8; set-user-ID bit 23, set-group-ID bit 22, sticky bit 20

  static constexpr auto kJsonFields = std::tuple{json::Field("dir", &FolderPermissionParams::Dir),
                                                 json::Field("mode", &FolderPermissionParams::Mode)};
};

struct RegistryParams {
  std::string File;
  std::map<std::string, std::string> KeyValue;

  static constexpr auto kJsonFields =
      std::tuple{json::Field("file", &RegistryParams::File), json::Field("keyValue", &RegistryParams::KeyValue)};
};

}  // namespace patching
