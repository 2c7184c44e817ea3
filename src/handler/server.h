#pragma once

#include <memory>

#include "common/exception/error.h"
#include "common/plugin/protocol/protocol.h"
#include "common/runtime/logger/log.h"
#include "src/config/config.h"

namespace handler {

struct Session;

// The request server: registers the task routes, waits for the one request
// (within "requestTimeout"), runs its handler and writes exactly one response
// or one error response to "/errors".
class Server {
 public:
  Server(config::ConfigRef cfg, logger::Log& logger);

  // Serves one request on standard input/output; returns once the response
  // is written.
  void Process();
  // The same on the given streams. The request is awaited on `in` itself
  // (with a deadline), so no second thread is needed.
  void Process(util::FdReader& in, util::Writer& out);

 private:
  void registerRoutes();
  void handleRequest();

  std::shared_ptr<Session> session;
  config::ConfigRef cfg;
  logger::Log* logger;
};

}  // namespace handler
