/*
 * Implements protocol::Server for HTTP. ReceiveRequest reads one request through a buffered reader
 * kept across calls and turns it into a protocol::Request. When routes are registered, it also
 * attaches the first matching route and its path variables. SendResponse hands the response to
 * WriteResponse. RegisterRoutes adds each route's template to a Router and its pointer to
 * routeMap_ in the same order, so a Router index picks the route.
 */
#include "common/plugin/protocol/http/server_http.h"

#include <optional>

#include "common/plugin/protocol/http/buffered_reader.h"
#include "common/plugin/protocol/http/request_reader.h"
#include "common/plugin/protocol/http/response_writer.h"
#include "common/plugin/protocol/http/router.h"

namespace http {

namespace {

class serverHTTP final : public protocol::Server {
 public:
  serverHTTP(util::Reader& reader, util::Writer& writer) { SetReqRespStream(reader, writer); }

  exception::Result<std::unique_ptr<protocol::Request>> ReceiveRequest() override {
    auto parsed = ReadRequest(input());
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    auto request = std::make_unique<protocol::Request>(newRequestFrom(*parsed));
    if (router_) {
      // Routes match the decoded path without the query, while request->Path keeps the escaped
      // target and query. With no match, Route and PathParams are left as NewRequest made them.
      if (auto match = router_->Find(parsed->Target.Path)) {
        request->Route = routeMap_[match->index];
        request->PathParams = std::move(match->vars);
      }
    }
    return request;
  }

  void RegisterRoutes(const std::vector<const protocol::Route*>& routes) override {
    if (!router_) router_.emplace();
    for (const protocol::Route* route : routes) {
      router_->Add(route->Path);
      routeMap_.push_back(route);
    }
  }

  exception::Status SendResponse(protocol::Response& response) override {
    return WriteResponse(response, *resStream_);
  }

  void SetReqRespStream(util::Reader& reader, util::Writer& writer) override {
    reqStream_ = &reader;
    resStream_ = &writer;
    // Dropping the reader makes the next ReceiveRequest wrap the new stream; any bytes still
    // buffered from the old stream are discarded.
    buffered_.reset();
  }

 private:
  // One buffered reader per input stream, kept across requests so that bytes
  // it has buffered are not lost. A stream that is already buffered enough is
  // used as it is.
  const std::shared_ptr<BufferedReader>& input() {
    if (buffered_) return buffered_;
    auto* already = dynamic_cast<BufferedReader*>(reqStream_);
    if (already && already->size() >= BufferedReader::kDefaultSize) {
      // Aliasing an empty owner gives a shared_ptr that points at the caller's reader without
      // owning it, so it is never deleted here.
      buffered_ = std::shared_ptr<BufferedReader>(std::shared_ptr<void>(), already);
    } else {
      buffered_ = std::make_shared<BufferedReader>(*reqStream_);
    }
    return buffered_;
  }

  static protocol::Request newRequestFrom(ParsedRequest& parsed) {
    protocol::Request request = protocol::NewRequest();
    request.Path = parsed.Target.String();
    request.Headers = std::move(parsed.Headers);
    request.Body = std::move(parsed.Body);
    return request;
  }

  util::Reader* reqStream_ = nullptr;
  util::Writer* resStream_ = nullptr;
  std::vector<const protocol::Route*> routeMap_;  // by router index
  std::optional<Router> router_;
  std::shared_ptr<BufferedReader> buffered_;
};

}  // namespace

std::unique_ptr<protocol::Server> GetServer(util::Reader& reader, util::Writer& writer) {
  return std::make_unique<serverHTTP>(reader, writer);
}

}  // namespace http
