#pragma once

#include <string>

namespace json {

// A byte-string member: Base64 text in JSON.
struct Bytes {
  std::string bytes;

  void AppendText(std::string& out, bool) const { out.append(bytes); }
  friend bool operator==(const Bytes&, const Bytes&) = default;
};

}  // namespace json
