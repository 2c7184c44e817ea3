#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace util {

// How Quote escapes. Whatever the style, '"' and '\' get a backslash and the
// result is one line.
struct QuoteStyle {
  // "\n", "\r", "\t" rather than "\x0a", "\x0d", "\x09".
  bool shortEscapes = false;
  // Bytes from 0x80 on (UTF-8 sequences) stay as they are rather than \xhh.
  bool keepHighBytes = false;
  // DEL (0x7f) as \x7f.
  bool escapeDelete = false;
  // Past this many input bytes the rest is left out and "..." follows.
  std::size_t maxShown = std::string_view::npos;
};

// Error texts about configuration and clock values: plain ASCII whatever the
// input held.
inline constexpr QuoteStyle kQuotePlain{};
// Program names in run errors, as a shell user would read them.
inline constexpr QuoteStyle kQuoteProgram{.shortEscapes = true, .keepHighBytes = true, .escapeDelete = true};
// Pieces of a malformed request: cut short, so a huge line does not make a
// huge message.
inline constexpr QuoteStyle kQuoteRequest{.shortEscapes = true, .escapeDelete = true, .maxShown = 100};

// `text` in double quotes, escaped as `style` says; other bytes below the
// space are \xhh.
std::string Quote(std::string_view text, const QuoteStyle& style = kQuotePlain);

}  // namespace util
