#include "src/handler/postpone.h"

#include "common/runtime/json/writer.h"
#include "src/handler/envelope.h"

namespace handler {

protocol::HandleResult Postpone::Handle(protocol::Request& request) {
  logger->Debug("", "Received postpone call");
  patching::PostponeInputMessage input;
  transactionID = requestTransactionID(request);
  if (auto read = readRequest(request, input, *logger, transactionID); !read) return errorResponse(read.error());
  return makeResponse(patching::PostponeResultResponseMessage{util::NowUTC(), ""});
}

protocol::HandleResult Postpone::makeResponse(const patching::PostponeResultResponseMessage& result) {
  std::string body = json::Encode(result);
  auto response = createResponseBody(body, cfg->AgentPath.Postpone, "true", 200, transactionID);
  logger->Debug(transactionID, "send response for /postpone: %s", body);
  return {response, std::nullopt};
}

protocol::HandleResult Postpone::errorResponse(const exception::Error& error) {
  return handler::errorResponse(*logger, error, transactionID);
}

}  // namespace handler
