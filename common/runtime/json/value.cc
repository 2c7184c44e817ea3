#include "common/runtime/json/value.h"

// Placeholder until the parser lands.
namespace json {
exception::Result<Value> Parse(std::string_view, Trailing) { return exception::Fail("json: not implemented"); }
}  // namespace json
