#include "src/handler/server.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "common/exception/exception.h"
#include "common/plugin/protocol/http/server_http.h"
#include "common/pluginUtils/standard_io.h"
#include "src/handler/assessment.h"
#include "src/handler/builtin_update.h"
#include "src/handler/cleanup.h"
#include "src/handler/install.h"
#include "src/handler/postpone.h"

namespace handler {

namespace {

constexpr auto kDefaultRequestTimeout = std::chrono::seconds(5);

// Who answers the run: exactly one of the two tasks writes the one response.
enum class Turn { Waiting, RequestReady, ReaderAnswering, ReaderAnswered, TimedOut };

}  // namespace

// Everything the reader task touches; shared with it because it may still be
// blocked on input when the waiting task is done.
struct Session {
  std::unique_ptr<protocol::Server> server;
  logger::Log* logger = nullptr;
  std::vector<std::unique_ptr<protocol::Route>> routes;

  std::mutex mutex;
  std::condition_variable changed;
  Turn turn = Turn::Waiting;
  std::unique_ptr<protocol::Request> request;  // the channel's one slot
  std::atomic<bool> answered{false};           // a response has been started
};

namespace {

void sendErrorResponse(Session& session, protocol::ResponseStatus status, std::shared_ptr<protocol::Response> response,
                       const exception::Error& error, std::string_view transaction) {
  if (session.answered.exchange(true)) return;
  auto& log = *session.logger;
  log.Error(transaction, error.message(), "Error details");
  if (!response) response = std::make_shared<protocol::Response>(protocol::NewResponse());
  log.Error(transaction, "", "Response failure: Status %d", status);
  response->SetError(status, error);
  response->Headers.SetKeyValue("Kestrivan-Plugin-Broker-Path", "/errors");
  if (auto st = session.server->SendResponse(*response); !st)
    log.Error(transaction, st.error().message(), "Error while sending response");
}

// The reader task. Kept out of line: the coded error made here records this
// function as its first frame.
[[gnu::noinline]] void receiveRequest(std::shared_ptr<Session> session) {
  exception::Result<std::unique_ptr<protocol::Request>> received = exception::Fail("out of memory");
  try {
    received = session->server->ReceiveRequest();
  } catch (const std::bad_alloc&) {
    // Answered below as a request that could not be read.
  }
  std::unique_lock lock(session->mutex);
  if (received) {
    if (session->turn == Turn::Waiting) {
      session->request = std::move(*received);
      session->turn = Turn::RequestReady;
      session->changed.notify_all();
    }
    return;
  }
  if (session->turn != Turn::Waiting) return;  // the time limit already answered
  session->turn = Turn::ReaderAnswering;
  lock.unlock();
  auto error = exception::New("ErrPatchingMsgListener", received.error());
  sendErrorResponse(*session, 500, nullptr, error, "");
  lock.lock();
  session->turn = Turn::ReaderAnswered;
  session->changed.notify_all();
}

// Out of memory, or no thread for the reader: the agent still gets one
// answer, unless the reader has given it already.
void answerFailure(Session& session, const exception::Error& error) {
  {
    std::lock_guard lock(session.mutex);
    if (session.turn == Turn::ReaderAnswering || session.turn == Turn::ReaderAnswered) return;
    session.turn = Turn::TimedOut;  // the reader, if any, must not answer now
  }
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

void Server::Process(util::Reader& in, util::Writer& out) {
  session->server = http::GetServer(in, out);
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

  std::vector<const protocol::Route*> routes;
  for (const auto& r : session->routes) routes.push_back(r.get());
  session->server->RegisterRoutes(routes);
}

void Server::handleRequest() {
  auto& log = *logger;
  std::chrono::nanoseconds timeout = kDefaultRequestTimeout;
  if (const config::TimeLimit& limit = cfg->RequestTimeLimit) {
    timeout = *limit;
  } else {
    log.Error("", limit.error().message(), "Error while parsing timeout");
  }

  std::thread(receiveRequest, session).detach();

  Session& s = *session;
  std::unique_lock lock(s.mutex);
  s.changed.wait_for(lock, timeout, [&] { return s.turn != Turn::Waiting; });
  switch (s.turn) {
    case Turn::Waiting: {
      s.turn = Turn::TimedOut;
      lock.unlock();
      exception::Error error("ErrRequestNotReceive");
      log.Error("", error.message(), "Error while handle request");
      sendErrorResponse(s, 500, nullptr, error, "");
      return;
    }
    case Turn::ReaderAnswering:
    case Turn::ReaderAnswered:
      s.changed.wait(lock, [&] { return s.turn == Turn::ReaderAnswered; });
      return;
    case Turn::RequestReady:
    case Turn::TimedOut:
      break;
  }
  std::unique_ptr<protocol::Request> request = std::move(s.request);
  lock.unlock();

  if (!request->Route) {
    sendErrorResponse(s, 404, nullptr, exception::Error("ErrInvalidPluginPath"), request->TransactionID);
    return;
  }
  protocol::HandleResult result = request->Route->Handle(*request);
  if (result.error) {
    log.Error(request->TransactionID, result.error->message(), "Error while handle request");
    sendErrorResponse(s, 500, nullptr, *result.error, "");
    return;
  }
  if (!result.response) result.response = std::make_shared<protocol::Response>(protocol::NewResponse());
  if (s.answered.exchange(true)) return;
  if (auto st = s.server->SendResponse(*result.response); !st)
    log.Error(request->TransactionID, st.error().message(), "Error while sending response");
}

}  // namespace handler
