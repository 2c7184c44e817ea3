#pragma once

#include <string_view>

namespace http {

// The reason phrase registered for `status` ("Not Found" for 404), or "" for
// a code without one.
std::string_view StatusText(int status);

}  // namespace http
