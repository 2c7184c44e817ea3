/*
 * Runs every input through all three preset styles side by side. SCOPED_TRACE names the row, so a
 * failure says which input broke.
 */
#include "common/runtime/util/quote.h"

#include <gtest/gtest.h>

#include <string>

namespace util {
namespace {

TEST(Quote, EachStyleEscapesItsOwnSet) {
  struct Case {
    const char* name;
    std::string text;
    std::string plain, program, request;
  } cases[] = {
      {"printable ASCII", "a b~", R"("a b~")", R"("a b~")", R"("a b~")"},
      {"quote and backslash", R"(a"b\c)", R"("a\"b\\c")", R"("a\"b\\c")", R"("a\"b\\c")"},
      {"line feed, return, tab", "\n\r\t", R"("\x0a\x0d\x09")", R"("\n\r\t")", R"("\n\r\t")"},
      {"other control bytes", std::string("\x01\x1f\0", 3), R"("\x01\x1f\x00")", R"("\x01\x1f\x00")",
       R"("\x01\x1f\x00")"},
      {"delete", "\x7f", "\"\x7f\"", R"("\x7f")", R"("\x7f")"},
      {"UTF-8 and invalid bytes", "\xC3\xA9\xFF", R"("\xc3\xa9\xff")", "\"\xC3\xA9\xFF\"", R"("\xc3\xa9\xff")"},
      {"empty", "", R"("")", R"("")", R"("")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Quote(c.text), c.plain);
    EXPECT_EQ(Quote(c.text, kQuoteProgram), c.program);
    EXPECT_EQ(Quote(c.text, kQuoteRequest), c.request);
  }
}

TEST(Quote, RequestStyleCutsLongTextShort) {
  EXPECT_EQ(Quote(std::string(100, 'a'), kQuoteRequest), "\"" + std::string(100, 'a') + "\"");
  EXPECT_EQ(Quote(std::string(101, 'a'), kQuoteRequest), "\"" + std::string(100, 'a') + "...\"");
  // The cut counts input bytes, not escaped ones.
  EXPECT_EQ(Quote(std::string(150, '\n'), kQuoteRequest).size(), 2 + 200 + 3u);
  EXPECT_EQ(Quote(std::string(1000, 'a')).size(), 1002u) << "other styles never cut";
}

}  // namespace
}  // namespace util
