#pragma once
// Placeholder until the JSON writer lands.
namespace json {
template <class T>
void AppendJson(std::string& out, const T&) { out.append("null"); }
}  // namespace json
