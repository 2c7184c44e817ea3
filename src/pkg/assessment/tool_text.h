#pragma once

// Small helpers for reading the line-oriented text that package tools print.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/exception/error.h"

namespace assessment {

// The pieces of `text` between `separator`s; one piece more than separators.
std::vector<std::string_view> Split(std::string_view text, char separator);

// Calls `each(line, number)` for every line of `text` (without its line feed;
// numbers from 1) and stops at the first failure it returns.
template <class Each>
exception::Status ForEachLine(std::string_view text, Each&& each) {
  std::size_t number = 0;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (auto st = each(line, ++number); !st) return st;
  }
  return {};
}

// "cannot read the output of TOOL, line N: "LINE"" (the line cut at 200 bytes).
std::unexpected<exception::Error> Unreadable(std::string_view tool, std::size_t number, std::string_view line);

}  // namespace assessment
