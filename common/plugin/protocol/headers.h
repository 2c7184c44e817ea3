#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace protocol {

using HeaderKey = std::string;

// Header fields: name to values in order. Names are used exactly as stored
// (no case folding here; the HTTP reader stores canonical names). A missing
// key and a key with an empty list read the same.
class Headers {
 public:
  using Map = std::map<HeaderKey, std::vector<std::string>, std::less<>>;

  // The first value under `key`, or "".
  std::string GetKeyValue(std::string_view key) const;
  // The values under `key` (empty when absent).
  const std::vector<std::string>& GetKeyValues(std::string_view key) const;
  bool Has(std::string_view key) const { return entries_.find(key) != entries_.end(); }
  void SetKeyValue(std::string_view key, std::string value);
  void SetKeyValues(std::string_view key, std::vector<std::string> values);
  void AddKeyValue(std::string_view key, std::string value);

  const Map& entries() const { return entries_; }

 private:
  Map entries_;
};

}  // namespace protocol
