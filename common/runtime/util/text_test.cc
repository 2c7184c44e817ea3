#include "common/runtime/util/text.h"

#include <gtest/gtest.h>

namespace util {
namespace {

TEST(TrimSpace, UnicodeWhiteSpaceBothEnds) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", ""},
      {" \t\n\v\f\r", ""},
      {"  hello \n", "hello"},
      {"\xC2\xA0x\xC2\x85", "x"},                  // U+00A0, U+0085
      {"\xE2\x80\x83x\xE3\x80\x80", "x"},          // U+2003, U+3000
      {"\xE2\x80\xA8 a b \xE2\x80\xA9", "a b"},    // U+2028, U+2029
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},          // U+200B is not white space
      {"\xFF x \xFF", "\xFF x \xFF"},              // invalid UTF-8 is kept
      {"\xA0x", "\xA0x"},                          // a lone continuation byte is not U+00A0
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TrimSpace(c.in), c.want) << c.in;
    std::string s = c.in;
    TrimSpaceInPlace(s);
    EXPECT_EQ(s, c.want);
  }
}

}  // namespace
}  // namespace util
