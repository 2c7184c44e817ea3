/*
 * Serves a single request over a pair of streams. Process binds an HTTP server to them, registers
 * one route per task path from the configuration, then handleRequest waits for the request under a
 * deadline and runs the matched route. A shared Session holds the server, input, logger, owned
 * routes and the answered flag. Every send first sets that flag with std::exchange, so the first
 * path to answer wins and later ones send nothing. A timeout, an unreadable request, a handler
 * error, memory exhaustion or a failed thread start gets a 500 error response and an unknown path
 * gets a 404, each aimed at "/errors".
 */
#include "src/handler/server.h"

#include <chrono>
#include <new>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "common/exception/exception.h"
#include "common/plugin/protocol/http/server_http.h"
#include "common/pluginUtils/standard_io.h"
#include "common/runtime/util/deadline.h"
#include "common/runtime/util/duration.h"
#include "src/handler/assessment.h"
#include "src/handler/builtin_update.h"
#include "src/handler/cleanup.h"
#include "src/handler/install.h"
#include "src/handler/postpone.h"

namespace handler {

namespace {

// Used when the configured RequestTimeLimit cannot be read.
constexpr auto kDefaultRequestTimeout = std::chrono::seconds(5);

}  // namespace

// What serving the one request needs beside the configuration.
struct Session {
  std::unique_ptr<protocol::Server> server;
  // Not owned; points at the reader given to Process, whose deadline is set only around the
  // receive.
  util::FdReader* input = nullptr;
  logger::Log* logger = nullptr;
  // Owned here because the server is given raw pointers to these routes; they must outlive the
  // request.
  std::vector<std::unique_ptr<protocol::Route>> routes;
  bool answered = false;  // a response has been started
};

namespace {

// Does nothing once an answer is started. Otherwise it logs the error, makes a fresh response when
// none is given, sets the status and error, and sends. A failed send is only logged, and the flag
// stays set, so nothing is retried.
void sendErrorResponse(Session& session, protocol::ResponseStatus status, std::shared_ptr<protocol::Response> response,
                       const exception::Error& error, std::string_view transaction) {
  if (std::exchange(session.answered, true)) return;
  auto& log = *session.logger;
  log.Error(transaction, error.message(), "Error details");
  if (!response) response = std::make_shared<protocol::Response>(protocol::NewResponse());
  log.Error(transaction, "", "Response failure: Status %d", status);
  response->SetError(status, error);
  response->Headers.SetKeyValue("Kestrivan-Plugin-Broker-Path", "/errors");
  if (auto st = session.server->SendResponse(*response); !st)
    log.Error(transaction, st.error().message(), "Error while sending response");
}

// No request exists yet, so the log and response carry an empty transaction identifier.
void answerTimeLimit(Session& session) {
  exception::Error error("ErrRequestNotReceive");
  session.logger->Error("", error.message(), "Error while handle request");
  sendErrorResponse(session, 500, nullptr, error, "");
}

// Reads the request within the deadline; answers itself when it cannot (the
// time limit, or a request that cannot be read) and then returns null. Kept
// out of line: the coded error made here records this function as its first
// frame.
[[gnu::noinline]] std::unique_ptr<protocol::Request> receiveRequest(Session& session,
                                                                    std::chrono::steady_clock::time_point deadline) {
  // Bounds the blocking ReceiveRequest, so no watcher thread is needed.
  session.input->SetDeadline(deadline);
  auto received = session.server->ReceiveRequest();
  // The limit covers the wait for the request only; a handler reads its body
  // for as long as it takes.
  session.input->SetDeadline(std::nullopt);
  if (received) return std::move(*received);
  // TimedOut tells an expired deadline apart from any other read failure, which is instead wrapped
  // under "ErrPatchingMsgListener".
  if (session.input->TimedOut()) {
    answerTimeLimit(session);
    return nullptr;
  }
  auto error = exception::New("ErrPatchingMsgListener", received.error());
  sendErrorResponse(session, 500, nullptr, error, "");
  return nullptr;
}

// Out of memory, or a thread that a task could not start: the agent still
// gets one answer, unless one has been started already.
void answerFailure(Session& session, const exception::Error& error) {
  // Checked before logging, so a late failure after an answer leaves no log line either.
  if (session.answered) return;
  session.logger->Error("", error.message(), "Error while handle request");
  sendErrorResponse(session, 500, nullptr, error, "");
}

}  // namespace

Server::Server(config::ConfigRef cfg, logger::Log& logger)
    : session(std::make_shared<Session>()), cfg(std::move(cfg)), logger(&logger) {
  session->logger = this->logger;
}

void Server::Process() {
  Process(pluginUtils::StandardIOReaderImpl::GetReader(), pluginUtils::StandardIOWriterImpl::GetWriter());
}

// The server and input are set before the routes are registered, because registration goes through
// the server. Only std::bad_alloc and std::system_error are caught here; any other exception
// leaves Process.
void Server::Process(util::FdReader& in, util::Writer& out) {
  session->server = http::GetServer(in, out);
  session->input = &in;
  try {
    registerRoutes();
    handleRequest();
  } catch (const std::bad_alloc&) {
    answerFailure(*session, exception::Error("out of memory"));
  } catch (const std::system_error& e) {
    answerFailure(*session, exception::Error(std::string("cannot start a thread: ") + e.what()));
  }
}

void Server::registerRoutes() {
  auto add = [&](const std::string& path, protocol::HandleRoute handle) {
    session->routes.push_back(std::make_unique<protocol::Route>(protocol::Route{path, std::move(handle)}));
  };
  const auto& paths = cfg->PluginPath;
  // Each handler is built once and kept alive by the shared pointer captured in its route's
  // lambda.
  auto install = std::make_shared<Command>(NewCommand(cfg, *logger));
  add(paths.Install, [install](protocol::Request& r) { return install->Handle(r); });
  auto cleanUp = std::make_shared<CleanUpDownloadFolder>(NewCleanUp(*logger));
  add(paths.CleanUp, [cleanUp](protocol::Request& r) { return cleanUp->Handle(r); });
  auto builtInUpdate = std::make_shared<BuiltInUpdate>(NewBuiltInUpdate(cfg, *logger));
  add(paths.BuiltInUpdate, [builtInUpdate](protocol::Request& r) { return builtInUpdate->Handle(r); });
  auto postpone = std::make_shared<Postpone>(NewPostpone(cfg, *logger));
  add(paths.Postpone, [postpone](protocol::Request& r) { return postpone->Handle(r); });
  auto assessment = std::make_shared<Assessment>(NewAssessment(cfg, *logger));
  add(paths.Assessment, [assessment](protocol::Request& r) { return assessment->Handle(r); });

  // The server receives raw pointers while session->routes keeps ownership.
  std::vector<const protocol::Route*> routes;
  for (const auto& r : session->routes) routes.push_back(r.get());
  session->server->RegisterRoutes(routes);
}

void Server::handleRequest() {
  auto& log = *logger;
  std::chrono::nanoseconds timeout = kDefaultRequestTimeout;
  // A limit that fails to parse is logged and the 5s default stays; for example, an unreadable
  // value still waits 5 seconds.
  if (const config::TimeLimit& limit = cfg->RequestTimeLimit) {
    timeout = *limit;
  } else {
    log.Error("", limit.error().message(), "Error while parsing timeout");
  }

  Session& s = *session;
  std::unique_ptr<protocol::Request> request = receiveRequest(s, util::DeadlineAfter(timeout));
  if (!request) return;

  // No route matched the request's path: 404 "ErrInvalidPluginPath".
  if (!request->Route) {
    sendErrorResponse(s, 404, nullptr, exception::Error("ErrInvalidPluginPath"), request->TransactionID);
    return;
  }
  protocol::HandleResult result = request->Route->Handle(*request);
  // The handler's error is logged with its transaction identifier. The error response then uses an
  // empty one, and any response the handler built is dropped.
  if (result.error) {
    log.Error(request->TransactionID, result.error->message(), "Error while handle request");
    sendErrorResponse(s, 500, nullptr, *result.error, "");
    return;
  }
  // A handler may return neither error nor response; an empty default response is sent then.
  if (!result.response) result.response = std::make_shared<protocol::Response>(protocol::NewResponse());
  // Skips the send if an answer has already been started.
  if (std::exchange(s.answered, true)) return;
  if (auto st = s.server->SendResponse(*result.response); !st)
    log.Error(request->TransactionID, st.error().message(), "Error while sending response");
}

}  // namespace handler
