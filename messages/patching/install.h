#pragma once

#include <string>
#include <tuple>

#include "common/runtime/json/fields.h"
#include "common/runtime/util/time_text.h"

namespace patching {

// The script to run.
struct PluginScript {
  std::string Executor;  // interpreter name, e.g. "bash" or "powershell"
  std::string Body;      // the script text; must not be empty

  static constexpr auto kJsonFields =
      std::tuple{json::Field("executor", &PluginScript::Executor), json::Field("body", &PluginScript::Body)};
};

// The install task input.
struct InstallInputMessage {
  std::string ExecutionID;
  PluginScript Script;
  std::string FilePath;   // a file the agent downloaded for this install; may be empty
  std::string Metadata;   // opaque, copied into the result
  util::Time ExpiredAt;   // zero: never expires

  static constexpr auto kJsonFields = std::tuple{
      json::Field("executionID", &InstallInputMessage::ExecutionID),
      json::Field("script", &InstallInputMessage::Script), json::Field("filePath", &InstallInputMessage::FilePath),
      json::Field("metadata", &InstallInputMessage::Metadata),
      json::Field("expiredAt", &InstallInputMessage::ExpiredAt)};
};

// The install result.
struct ResponseMessage {
  std::string ExecutionID;
  std::string Status;  // "Success" or "Failed"
  std::string Stdout;
  std::string Stderr;
  std::string Metadata;
  util::Time TimestampUTC;

  static constexpr auto kJsonFields = std::tuple{
      json::Field("executionID", &ResponseMessage::ExecutionID), json::Field("status", &ResponseMessage::Status),
      json::Field("stdout", &ResponseMessage::Stdout), json::Field("stderr", &ResponseMessage::Stderr),
      json::Field("metadata", &ResponseMessage::Metadata),
      json::Field("timestampUTC", &ResponseMessage::TimestampUTC)};
};

}  // namespace patching
