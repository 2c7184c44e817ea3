#include "common/plugin/protocol/http/response_writer.h"

#include "common/plugin/protocol/http/status_text.h"
#include "common/plugin/protocol/http/token.h"
#include "common/runtime/util/format.h"

namespace http {

namespace {

void appendField(std::string& out, std::string_view name, std::string_view value) {
  // A line break inside a value would end the field early and let the value
  // forge fields of its own.
  std::size_t begin = 0;
  std::size_t end = value.size();
  auto blank = [&](std::size_t i) { return value[i] == ' ' || value[i] == '\t' || value[i] == '\r' || value[i] == '\n'; };
  while (begin < end && blank(begin)) ++begin;
  while (end > begin && blank(end - 1)) --end;
  out.append(name);
  out.append(": ");
  for (std::size_t i = begin; i < end; ++i) out.push_back(value[i] == '\r' || value[i] == '\n' ? ' ' : value[i]);
  out.append("\r\n");
}

// Everything up to and including the empty line that ends the head.
std::string serializeHead(const protocol::Response& response) {
  std::string out = util::Sprintf("HTTP/1.1 %d ", response.Status);
  out.append(StatusText(response.Status));
  out.append("\r\nConnection: close\r\n");
  constexpr std::string_view kRequestId = "X-Request-Id";
  bool requestIdWritten = false;
  auto writeRequestId = [&] {
    appendField(out, kRequestId, response.TransactionID);
    requestIdWritten = true;
  };
  for (const auto& [name, values] : response.Headers.entries()) {
    if (!requestIdWritten && std::string_view(name) >= kRequestId) writeRequestId();
    if (name == kRequestId || !IsToken(name)) continue;
    for (const std::string& value : values) appendField(out, name, value);
  }
  if (!requestIdWritten) writeRequestId();
  out.append("\r\n");
  return out;
}

exception::Status checkStatus(const protocol::Response& response) {
  if (response.Status < 100 || response.Status > 999) {
    return exception::Fail(util::Sprintf("invalid response status %d", response.Status));
  }
  return {};
}

// From this size on the body is written on its own after the head: copying
// a large body (a script's whole output) behind the head would hold it twice.
constexpr std::size_t kSeparateBodyFrom = std::size_t{64} << 10;

}  // namespace

exception::Result<std::string> SerializeResponse(const protocol::Response& response) {
  if (auto st = checkStatus(response); !st) return std::unexpected(std::move(st.error()));
  std::string out = serializeHead(response);
  if (response.StreamedBody) {
    util::StringWriter body(out);
    if (auto st = response.StreamedBody(body); !st) return std::unexpected(std::move(st.error()));
  } else if (response.Body) {
    out.append(*response.Body);
  }
  return out;
}

exception::Status WriteResponse(const protocol::Response& response, util::Writer& out) {
  if (response.StreamedBody) {
    if (auto st = checkStatus(response); !st) return st;
    if (auto st = out.Write(serializeHead(response)); !st) return st;
    return response.StreamedBody(out);
  }
  if (response.Body && response.Body->size() >= kSeparateBodyFrom) {
    if (auto st = checkStatus(response); !st) return st;
    if (auto st = out.Write(serializeHead(response)); !st) return st;
    return out.Write(*response.Body);
  }
  auto bytes = SerializeResponse(response);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return out.Write(*bytes);
}

}  // namespace http
