#pragma once

#include <map>
#include <memory>

#include "common/plugin/protocol/protocol.h"

namespace http {

// A new protocol server that reads one HTTP/1.x request from `reader` and
// writes one HTTP/1.1 response to `writer`. Both streams must outlive it.
std::unique_ptr<protocol::Server> GetServer(util::Reader& reader, util::Writer& writer);

// The same, for callers that hold a factory.
struct ServerHTTPFactory {
  std::unique_ptr<protocol::Server> GetServer(util::Reader& reader, util::Writer& writer) const {
    return http::GetServer(reader, writer);
  }
};

}  // namespace http
