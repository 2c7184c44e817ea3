#pragma once

// The built-in update task: applies a list of small changes (a find-and-replace
// in a configuration file, a folder's permissions; registry changes do not
// exist here). A failed item is logged and the next one applied; the answer is
// always 200 "BUILT-IN UPDATE" once the list could be read.

#include <optional>

#include "common/exception/error.h"
#include "common/plugin/protocol/protocol.h"
#include "common/runtime/logger/log.h"
#include "messages/patching/builtin_update.h"
#include "src/config/config.h"

namespace handler {

// Applies one item by its `Type`, compared exactly. Errors: "wrong built-in
// update type", "not implemented for current os" (registry), the JSON error of
// `Params`, or what the change itself returns.
exception::Status detectBuiltInUpdateType(const patching::BuiltInUpdateInputMessage& item);

struct BuiltInUpdate {
  config::ConfigRef cfg;           // kept for symmetry with the other tasks; unused
  logger::Log* logger = nullptr;   // not owned; outlives the record

  // Returns an error (with a response to "/errors") only when the task input
  // cannot be read as a list of items; nothing is applied then.
  protocol::HandleResult Handle(protocol::Request& request);
};

BuiltInUpdate NewBuiltInUpdate(config::ConfigRef cfg, logger::Log& logger);

}  // namespace handler
