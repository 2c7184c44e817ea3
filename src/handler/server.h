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
  // is written (the reader task may still be blocked on input).
  void Process();
  // The same on the given streams, which must outlive the process's use of
  // them (the reader task may outlive this call).
  void Process(util::Reader& in, util::Writer& out);

 private:
  void registerRoutes();
  void handleRequest();

  std::shared_ptr<Session> session;
  config::ConfigRef cfg;
  logger::Log* logger;
};

}  // namespace handler
