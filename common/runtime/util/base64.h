#pragma once

#include <string>
#include <string_view>

#include "common/exception/error.h"

namespace util {

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string EncodeBase64(std::string_view bytes);
void AppendBase64(std::string& out, std::string_view bytes);

// Decodes standard Base64. Padding is required; CR and LF anywhere in the text
// are skipped. Any other byte outside the alphabet, a missing or misplaced
// padding, or a truncated group is an error naming the offending input offset
// ("illegal base64 data at input byte 7").
exception::Result<std::string> DecodeBase64(std::string_view text);

// The same, with the bytes put in place of the text, so that a large text
// (a whole request body) is never held beside its decoded form. On an error
// the error is DecodeBase64's and `text` holds nothing useful.
exception::Status DecodeBase64InPlace(std::string& text);

}  // namespace util
