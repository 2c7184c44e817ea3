#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "common/exception/error.h"
#include "common/plugin/protocol/headers.h"
#include "common/plugin/protocol/http/buffered_reader.h"
#include "common/plugin/protocol/http/request_target.h"
#include "common/runtime/util/io.h"

namespace http {

// One HTTP/1.x request as read from a stream.
struct ParsedRequest {
  std::string Method;
  std::string RequestURI;  // the target as received
  RequestTarget Target;
  int ProtoMajor = 1;
  int ProtoMinor = 1;
  protocol::Headers Headers;  // canonical names; values in the order received
  // Reads the body from the same input when read; null when the request has
  // none (no framing, or a Content-Length of 0).
  std::unique_ptr<util::Reader> Body;
};

// The task input travels in a header and may be tens of megabytes of Base64.
inline constexpr std::size_t kMaxHeaderBytes = std::size_t{256} << 20;

// Reads one request head from `in`: the request line, the header fields up to
// the empty line, and the body framing; the body itself stays in `in` until
// `Body` is read. Nothing past the head is taken from `in`. A body may be as
// long as the head: a Content-Length above `maxHeaderBytes` is refused here,
// a chunked body fails when reading reaches past it.
//
// Refused as a standard HTTP/1.1 server refuses them: two Host fields; a
// Content-Length that is not one decimal number, or two that differ
// (identical ones count as one and are kept once).
//
// Errors: "EOF" when the input ends before a request line starts; "unexpected
// EOF" when it ends inside the head; otherwise a text naming the fault
// (request line, version, target, header line, framing headers) or a head
// longer than `maxHeaderBytes`.
exception::Result<ParsedRequest> ReadRequest(const std::shared_ptr<BufferedReader>& in,
                                             std::size_t maxHeaderBytes = kMaxHeaderBytes);

}  // namespace http
