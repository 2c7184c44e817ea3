#pragma once

#include <string>
#include <string_view>

namespace http {

// `text` in double quotes for an error message: quotes, backslashes and bytes
// outside printable ASCII escaped, and cut short (ending in "...") past 100
// bytes so that a huge malformed line does not make a huge message.
std::string Quote(std::string_view text);

}  // namespace http
