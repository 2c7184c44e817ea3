#pragma once

#include <cstdint>
#include <memory>

#include "common/plugin/protocol/http/buffered_reader.h"
#include "common/runtime/util/io.h"

namespace http {

// Body readers share the request's buffered input (which they keep alive)
// and read from it only when they are read. Errors are sticky: once a read
// fails, every later read fails the same way.

// Reads exactly `length` bytes; an input that ends sooner fails with
// "unexpected EOF".
std::unique_ptr<util::Reader> NewLengthReader(std::shared_ptr<BufferedReader> in, std::uint64_t length);

// Decodes a chunked body: chunk extensions are ignored and the trailer
// section is read and dropped, so that the input ends right after the body.
// A malformed chunk size, chunk data not followed by CR LF, a trailer line
// without a colon, or more than `maxBytes` of data is an error; an input that
// ends inside the body or its trailer fails with "unexpected EOF".
std::unique_ptr<util::Reader> NewChunkedReader(std::shared_ptr<BufferedReader> in, std::uint64_t maxBytes);

}  // namespace http
