/*
 * Shared input and output steps for the task handlers. Task input comes from a header or, failing
 * that, the request body, which is read with a capped size hint. That text is Base64-decoded in
 * place into JSON bytes, which readRequest then decodes into the task's message. Responses are
 * built with the common headers. Errors become 500 answers to the error broker path with persist
 * set.
 */
#include "src/handler/envelope.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "common/runtime/util/base64.h"

namespace handler {

namespace {

// What to reserve for the body: its declared length, but never more than a
// body may be, whatever the header claims.
std::size_t expectedBodySize(const protocol::Request& request) {
  // 256 MiB; a Content-Length of "1024" reserves 1024 bytes, "999999999999" reserves only this
  // cap.
  constexpr std::uint64_t kLargestReserve = std::uint64_t{256} << 20;
  std::string text = request.Headers.GetKeyValue("Content-Length");
  std::uint64_t length = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
  // A missing header, text such as "12x", a minus sign or a value past 64 bits all give 0, meaning
  // no size hint.
  if (ec != std::errc() || end != text.data() + text.size()) return 0;
  return static_cast<std::size_t>(std::min(length, kLargestReserve));
}

}  // namespace

exception::Result<std::string> extractTaskInput(protocol::Request& request) {
  // A present header wins even when its value is empty; that empty text then fails as blank in
  // readTaskInputBytes.
  if (request.Headers.Has(kTaskInputHeader)) return request.Headers.GetKeyValue(kTaskInputHeader);
  if (request.Body) return protocol::ReadAll(*request.Body, expectedBodySize(request));
  return std::string();
}

std::string requestTransactionID(const protocol::Request& request) {
  return request.Headers.GetKeyValue(kRequestIdHeader);
}

exception::Result<std::string> readTaskInputBytes(protocol::Request& request, logger::Log& log,
                                                  std::string_view transactionID) {
  log.Debug(transactionID, "Start read request");
  auto input = extractTaskInput(request);
  if (!input) return exception::Fail(input.error());
  // Checked before decoding, so an empty input gets its own message instead of whatever the
  // decoder would report.
  if (input->empty()) return exception::Fail("taskInput is blank");
  log.Debug(transactionID, "taskInput of request encoded to Base64: %s", *input);
  // In place: a body can be large, and its text is not needed once decoded.
  if (auto st = util::DecodeBase64InPlace(*input); !st) return exception::Fail(st.error());
  return std::move(*input);
}

std::shared_ptr<protocol::Response> createResponseBody(std::string body, std::string_view brokerPath,
                                                       std::string_view persist, protocol::ResponseStatus status,
                                                       std::string_view transactionID) {
  auto response = std::make_shared<protocol::Response>(protocol::NewResponse());
  response->Body = std::move(body);
  response->Headers.SetKeyValue("Content-Type", "text/json");
  if (!brokerPath.empty()) response->Headers.SetKeyValue(kBrokerPathHeader, std::string(brokerPath));
  if (!persist.empty()) response->Headers.SetKeyValue(kPersistHeader, std::string(persist));
  if (!transactionID.empty()) response->Headers.SetKeyValue(kRequestIdHeader, std::string(transactionID));
  // Set even when empty, unlike the header, so callers always find the field filled.
  response->TransactionID = std::string(transactionID);
  response->Status = status;
  return response;
}

protocol::HandleResult errorResponse(logger::Log& log, const exception::Error& error,
                                     std::string_view transactionID) {
  // Errors are always persisted and sent to the error broker path with status 500; the body is
  // just the error's text.
  auto response = createResponseBody(error.message(), kErrorBrokerPath, "true", 500, transactionID);
  log.Debug(transactionID, "Create error response: %s. error: %s", *response, error);
  return {response, error};
}

}  // namespace handler
