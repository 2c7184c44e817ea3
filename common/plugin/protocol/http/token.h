#pragma once

#include <string>
#include <string_view>

namespace http {

// True when `text` is a non-empty HTTP token (the characters allowed in a
// method or a header field name).
bool IsToken(std::string_view text);

// The canonical form of a header name: the first letter and every letter
// after a "-" upper-case, every other letter lower-case ("x-request-id" gives
// "X-Request-Id"). Other bytes are kept.
std::string CanonicalHeaderKey(std::string_view name);

}  // namespace http
