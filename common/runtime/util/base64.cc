#include "common/runtime/util/base64.h"

// Placeholder until the codec lands.
namespace util {
std::string EncodeBase64(std::string_view) { return {}; }
void AppendBase64(std::string&, std::string_view) {}
exception::Result<std::string> DecodeBase64(std::string_view) { return exception::Fail("base64: not implemented"); }
}  // namespace util
