/*
 * Splits tool output on a separator and builds the failure text for an unreadable line.
 */
#include "src/pkg/assessment/tool_text.h"

namespace assessment {

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    // Split("a,,b", ',') gives "a", "", "b"; an empty text gives one empty piece.
    std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

std::unexpected<exception::Error> Unreadable(std::string_view tool, std::size_t number, std::string_view line) {
  return exception::Fail("cannot read the output of " + std::string(tool) + ", line " + std::to_string(number) +
                         ": \"" + std::string(line.substr(0, 200)) + "\"");
}

}  // namespace assessment
