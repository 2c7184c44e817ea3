/*
 * Stores header values per name in a map with a transparent comparator. Lookups therefore take a
 * string_view without building a key string, and a std::string key is made only when a new name is
 * inserted.
 */
#include "common/plugin/protocol/headers.h"

#include <utility>

namespace protocol {

std::string Headers::GetKeyValue(std::string_view key) const {
  const std::vector<std::string>& values = GetKeyValues(key);
  return values.empty() ? std::string() : values.front();
}

const std::vector<std::string>& Headers::GetKeyValues(std::string_view key) const {
  // A shared empty list lets absent keys return a reference that stays valid.
  static const std::vector<std::string> kNone;
  auto it = entries_.find(key);
  return it == entries_.end() ? kNone : it->second;
}

void Headers::SetKeyValue(std::string_view key, std::string value) {
  std::vector<std::string> values;
  values.push_back(std::move(value));
  SetKeyValues(key, std::move(values));
}

void Headers::SetKeyValues(std::string_view key, std::vector<std::string> values) {
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    entries_.emplace(HeaderKey(key), std::move(values));
  } else {
    it->second = std::move(values);
  }
}

void Headers::AddKeyValue(std::string_view key, std::string value) {
  auto it = entries_.find(key);
  // A new name starts with an empty list; existing values keep their order and the new one goes
  // last.
  if (it == entries_.end()) it = entries_.emplace(HeaderKey(key), std::vector<std::string>{}).first;
  it->second.push_back(std::move(value));
}

}  // namespace protocol
