#include "common/runtime/json/writer.h"

// Placeholder until the writer lands.
namespace json {
void AppendString(std::string& out, std::string_view s) { out.push_back('"'); out.append(s); out.push_back('"'); }
}  // namespace json
