#pragma once

#include <string>

#include "common/plugin/protocol/protocol.h"
#include "common/runtime/util/io.h"

namespace http {

// The bytes of `response` as an HTTP/1.1 response: the status line,
// "Connection: close", the header lines sorted by name (byte order; values of
// one name in their order; CR and LF in a value become spaces, spaces and
// tabs at its ends are removed; names that are not tokens are left out) with
// "X-Request-Id" taken from the TransactionID (also when empty) in place of
// any such entry, an empty line, then the body. No Content-Length: the body
// ends where the output ends. Fails for a status outside 100 to 999, which
// could not make a valid status line, or when a streamed body fails (it is
// spent either way).
exception::Result<std::string> SerializeResponse(const protocol::Response& response);

// Writes the bytes of SerializeResponse with one Write, or, for a large body,
// the head with one Write and then the body with another, so that the body is
// not copied. A streamed body is written after the head as it is produced
// (and is spent). Nothing is written when the status is invalid. Returns the
// error of the serialisation, of the body or of the first failed write.
exception::Status WriteResponse(const protocol::Response& response, util::Writer& out);

}  // namespace http
