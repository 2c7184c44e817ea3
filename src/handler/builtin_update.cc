/*
 * Applies a task's list of built-in update items in order. Handle reads and decodes the whole list
 * through readRequest first. It then passes each item to detectBuiltInUpdateType, which picks the
 * change by Type, decodes the item's Params into the matching record and calls the model function.
 * Only an unreadable list fails the request. A failing item is logged at error level, changes made
 * by earlier items stay, and later items still run.
 */
#include "src/handler/builtin_update.h"

#include <string_view>
#include <utility>

#include "common/runtime/json/reader.h"
#include "src/handler/envelope.h"
#include "src/model/builtin_update.h"

namespace handler {

namespace {

// Params arrives as raw JSON bytes; anything other than white space after the value is a decoding
// error.
template <class Params>
exception::Status decodeParams(const json::Bytes& params, Params& target) {
  return json::Decode(params.bytes, target, json::Trailing::WhitespaceOnly);
}

}  // namespace

exception::Status detectBuiltInUpdateType(const patching::BuiltInUpdateInputMessage& item) {
  if (item.Type == "config_file") {
    patching::ConfigFileParams params;
    if (auto st = decodeParams(item.Params, params); !st) return st;
    return model::ManageConfigFile(params);
  }
  if (item.Type == "folder_permission") {
    patching::FolderPermissionParams params;
    if (auto st = decodeParams(item.Params, params); !st) return st;
    return model::ManageFolderPermission(params.Dir, params.Mode);
  }
  // Params are decoded even though nothing is applied, so a malformed registry item reports the
  // JSON error rather than the platform message.
  if (item.Type == "registry") {
    patching::RegistryParams params;
    if (auto st = decodeParams(item.Params, params); !st) return st;
    return exception::Fail("not implemented for current os");
  }
  return exception::Fail("wrong built-in update type");
}

protocol::HandleResult BuiltInUpdate::Handle(protocol::Request& request) {
  logger->Debug(request.Headers.GetKeyValue(kRequestIdHeader), "Received built-in update call");

  patching::BuiltInUpdateInputMessageList items;
  const std::string transactionID = requestTransactionID(request);
  if (auto read = readRequest(request, items, *logger, transactionID); !read)
    return errorResponse(*logger, read.error(), transactionID);

  for (const auto& item : items) {
    if (auto st = detectBuiltInUpdateType(item); !st)
      logger->Error(transactionID, st.error().message(), "Detect built-in update failed");
  }
  // The body and status are fixed whatever the items did, so callers learn of item failures only
  // from the error log.
  return {createResponseBody("BUILT-IN UPDATE", "", "", 200, transactionID), std::nullopt};
}

BuiltInUpdate NewBuiltInUpdate(config::ConfigRef cfg, logger::Log& logger) {
  return BuiltInUpdate{std::move(cfg), &logger};
}

}  // namespace handler
