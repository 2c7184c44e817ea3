#pragma once

#include <string>

#include "common/plugin/protocol/protocol.h"
#include "common/runtime/logger/log.h"
#include "messages/patching/postpone.h"
#include "src/config/config.h"

namespace handler {

// Acknowledges a postponement with the current time.
class Postpone {
 public:
  Postpone(config::ConfigRef cfg, logger::Log& logger) : cfg(std::move(cfg)), logger(&logger) {}

  protocol::HandleResult Handle(protocol::Request& request);

 private:
  protocol::HandleResult makeResponse(const patching::PostponeResultResponseMessage& result);
  protocol::HandleResult errorResponse(const exception::Error& error);

  config::ConfigRef cfg;
  logger::Log* logger;
  std::string transactionID;
};

inline Postpone NewPostpone(config::ConfigRef cfg, logger::Log& logger) { return Postpone(std::move(cfg), logger); }

}  // namespace handler
