#pragma once

#include <string>
#include <string_view>

namespace util {

// `text` in double quotes as error messages show it: ASCII from the space up stays,
// '"' and '\' get a backslash, every other byte (control characters, UTF-8
// sequences, invalid bytes) is written as \xhh so a log line stays one line of
// plain ASCII whatever the input held.
std::string Quote(std::string_view text);

}  // namespace util
