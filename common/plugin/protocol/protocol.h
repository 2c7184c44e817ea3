#pragma once

// The transport-neutral records of the plugin protocol: one request in, one
// response out.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/exception/error.h"
#include "common/plugin/protocol/headers.h"
#include "common/runtime/util/io.h"

namespace protocol {

using ResponseStatus = int;
using Parameters = std::map<std::string, std::vector<std::string>>;

struct Request;
struct Response;

// What a route's handler returns: the response (may be null) and an error.
struct HandleResult {
  std::shared_ptr<Response> response;
  std::optional<exception::Error> error;
};
using HandleRoute = std::function<HandleResult(Request&)>;

struct Route {
  std::string Path;  // path template
  HandleRoute Handle;
};

struct Request {
  std::string Path;  // the target as text: path, then "?" and the query when there is one
  protocol::Headers Headers;
  // The body, read lazily; null when the request has none. A body shorter
  // than its Content-Length fails when read.
  std::unique_ptr<util::Reader> Body;
  Parameters Params;
  const protocol::Route* Route = nullptr;  // the route that matched; null when none did
  std::optional<std::map<std::string, std::string>> PathParams;  // absent when no route matched
  // Empty as the request reader leaves it; nothing in the plugin fills it.
  // The tasks take the identifier from the "X-Request-Id" header instead.
  std::string TransactionID;

  void AppendText(std::string& out, bool plus) const;
};

// A body written straight to the output after the head, for one too large to
// hold beside what it is made from; called at most once.
using BodyWriter = std::function<exception::Status(util::Writer&)>;

struct Response {
  protocol::Headers Headers;
  std::optional<std::string> Body;  // absent: no body
  BodyWriter StreamedBody;          // when set, the body in place of Body
  ResponseStatus Status = 200;      // three digits, 100 to 999
  std::string TransactionID;        // written as "X-Request-Id"

  // Turns this response into an error response: status, "Kestrivan-Plugin-Error-Code"
  // (the error's text; a coded error's code), "Content-Type: text/plain", body the
  // error's detailed ("%+v") rendering, followed by the old body in Base64 when
  // there was one.
  void SetError(ResponseStatus status, const exception::Error& error);

  // Text form for log lines ("%s", "%+v"); a streamed body shows as
  // "<stream>", since printing it would spend it.
  void AppendText(std::string& out, bool plus) const;

  // Turns a streamed body into Body; the write error of the body, if any.
  exception::Status MaterializeBody();
};

Request NewRequest();
Response NewResponse();

// Reads a whole stream into memory, reading straight into the result in
// large pieces; `sizeHint` (the expected size) is reserved up front.
exception::Result<std::string> ReadAll(util::Reader& reader, std::size_t sizeHint = 0);

// The protocol server: one request in, one response out.
class Server {
 public:
  virtual ~Server() = default;
  // Reads one request; the error when it cannot be read or parsed.
  virtual exception::Result<std::unique_ptr<Request>> ReceiveRequest() = 0;
  // Registers routes in order; the routes must outlive the server.
  virtual void RegisterRoutes(const std::vector<const Route*>& routes) = 0;
  // Writes the response; the first write error, or none.
  virtual exception::Status SendResponse(Response& response) = 0;
  virtual void SetReqRespStream(util::Reader& reader, util::Writer& writer) = 0;
};

}  // namespace protocol
