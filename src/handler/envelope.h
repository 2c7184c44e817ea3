#pragma once

// How every task reads its input and answers: the task input is Base64 JSON in
// the "Kestrivan-Plugin-Task-Input" header (or the body); results carry the
// broker path, persist flag and transaction identifier as headers.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/exception/error.h"
#include "common/plugin/protocol/protocol.h"
#include "common/runtime/json/reader.h"
#include "common/runtime/logger/log.h"

namespace handler {

inline constexpr std::string_view kTaskInputHeader = "Kestrivan-Plugin-Task-Input";
inline constexpr std::string_view kRequestIdHeader = "X-Request-Id";
inline constexpr std::string_view kBrokerPathHeader = "Kestrivan-Plugin-Broker-Path";
inline constexpr std::string_view kPersistHeader = "Kestrivan-Plugin-Persist-Data";
inline constexpr std::string_view kErrorBrokerPath = "/errors";

// The task input text: the header's first value when the header is present
// (the body is then not read), else the whole body, else "".
exception::Result<std::string> extractTaskInput(protocol::Request& request);

// The request's transaction identifier: its "X-Request-Id" header, "" when
// absent. Every task logs and answers under it, also when reading fails.
std::string requestTransactionID(const protocol::Request& request);

// Steps shared by every readRequest: task input, Base64 decoding. Returns the
// JSON bytes. Errors: the body's read error, "taskInput is blank", the
// Base64 error.
exception::Result<std::string> readTaskInputBytes(protocol::Request& request, logger::Log& log,
                                                  std::string_view transactionID);

// Decodes the task input into `target` (JSON; only white space may follow the
// value), logging under `transactionID`. `target` may be partly filled after
// an error.
template <class T>
exception::Status readRequest(protocol::Request& request, T& target, logger::Log& log,
                              std::string_view transactionID) {
  auto decoded = readTaskInputBytes(request, log, transactionID);
  if (!decoded) return exception::Fail(decoded.error());
  if (auto st = json::DecodeSpending(std::move(*decoded), target, json::Trailing::WhitespaceOnly); !st) return st;
  log.Debug(transactionID, "taskInput of request encoded from Base64: %s", target);
  return {};
}

// A response with the body, "Content-Type: text/json", and the broker path,
// persist value and transaction identifier headers when not empty.
std::shared_ptr<protocol::Response> createResponseBody(std::string body, std::string_view brokerPath,
                                                       std::string_view persist, protocol::ResponseStatus status,
                                                       std::string_view transactionID);

// A 500 response to "/errors" with the error's text, returned with the error.
protocol::HandleResult errorResponse(logger::Log& log, const exception::Error& error,
                                     std::string_view transactionID);

}  // namespace handler
