#pragma once
// Placeholder until the JSON reader lands.
namespace json {
template <class T>
exception::Status FromValue(const Value&, T&) { return exception::Fail("json: not implemented"); }
template <class T>
exception::Status Decode(std::string_view text, T& target, Trailing trailing) {
  auto v = Parse(text, trailing);
  if (!v) return exception::Fail(v.error());
  return FromValue(*v, target);
}
}  // namespace json
