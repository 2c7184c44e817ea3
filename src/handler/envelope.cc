#include "src/handler/envelope.h"

#include "common/runtime/util/base64.h"

namespace handler {

exception::Result<std::string> extractTaskInput(protocol::Request& request) {
  if (request.Headers.Has(kTaskInputHeader)) return request.Headers.GetKeyValue(kTaskInputHeader);
  if (request.Body) return protocol::ReadAll(*request.Body);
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
  if (input->empty()) return exception::Fail("taskInput is blank");
  log.Debug(transactionID, "taskInput of request encoded to Base64: %s", *input);
  return util::DecodeBase64(*input);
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
  response->TransactionID = std::string(transactionID);
  response->Status = status;
  return response;
}

protocol::HandleResult errorResponse(logger::Log& log, const exception::Error& error,
                                     std::string_view transactionID) {
  auto response = createResponseBody(error.message(), kErrorBrokerPath, "true", 500, transactionID);
  log.Debug(transactionID, "Create error response: %s. error: %s", *response, error);
  return {response, error};
}

}  // namespace handler
