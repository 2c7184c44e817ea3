/*
 * Tests a coded error's message, its captured stack and its three renderings, mostly by splitting
 * the rendered text into lines and matching them. A frame entry is recognised by its shape: a
 * function line starting with two tabs, then a tab-indented path:line. So the checks rely on no
 * symbol names beyond the test's own functions.
 */
#include "common/exception/exception.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "common/runtime/util/format.h"
#include "common/runtime/util/stack.h"

namespace exception {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::SizeIs;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    out.push_back(text.substr(start, nl - start));
  }
  out.push_back(text.substr(start));  // "" when the text ends with a line feed
  return out;
}

// More than two characters, so a bare double tab is not taken as a function line.
bool isFunctionLine(const std::string& line) { return line.size() > 2 && line.starts_with("\t\t"); }
// "\t<path>:<line>"
bool isSourceLine(const std::string& line) {
  // The last colon is used, so a colon inside the path does no harm; the text after it must be
  // non-empty and all digits.
  std::size_t colon = line.rfind(':');
  if (line.size() < 2 || line[0] != '\t' || line[1] == '\t' || colon == std::string::npos || colon + 1 == line.size()) {
    return false;
  }
  return line.find_first_not_of("0123456789", colon + 1) == std::string::npos;
}

// How many frame entries (two lines each) follow lines[at].
int framesAt(const std::vector<std::string>& text, std::size_t& at) {
  int frames = 0;
  // Advances `at` past each function and source pair and stops at the first line that is not one;
  // the caller reads on from there.
  while (at + 1 < text.size() && isFunctionLine(text[at]) && isSourceLine(text[at + 1])) {
    ++frames;
    at += 2;
  }
  return frames;
}

// This file's path as util::SourcePath gives it, joined with a line number, to match a source line
// without its leading tab.
std::string sourceLine(int line) { return std::string(util::SourcePath(__FILE__)) + ":" + std::to_string(line); }

TEST(ExceptionTest, MessageIsTheCodeAlone) {
  Error inner = New("ErrInner", Error("disk full"));
  Error outer = New("ErrOuter", inner);
  EXPECT_EQ(outer.message(), "ErrOuter");
  ASSERT_NE(outer.coded(), nullptr);
  EXPECT_EQ(outer.coded()->Error(), "ErrOuter");
  EXPECT_EQ(outer.coded()->GetErrorCode(), "ErrOuter");
  ASSERT_TRUE(outer.coded()->GetInnerError().has_value());
  EXPECT_EQ(outer.coded()->GetInnerError()->message(), "ErrInner");
  EXPECT_FALSE(outer.coded()->GetData().has_value());
  EXPECT_EQ(util::Sprintf("%s", outer), "ErrOuter\n");
}

TEST(ExceptionTest, FirstFrameIsTheLineThatCalledNew) {
  // __LINE__ is taken on the same line as New so that it matches the line recorded for the call.
  Error e = New("ErrHere", std::nullopt); const int line = __LINE__;
  const auto& callers = e.coded()->Callers();
  ASSERT_FALSE(callers.empty());
  EXPECT_LE(callers.size(), 32u);
  EXPECT_THAT(lines(util::Sprintf("%v", e)),
              ElementsAre("ErrHere", HasSubstr("ExceptionTest_FirstFrameIsTheLineThatCalledNew_Test::TestBody"),
                          "\t" + sourceLine(line), ""));
}

TEST(ExceptionTest, RenderingsOfAChainOfTwoCodedErrors) {
  Error inner = New("ErrInner", Error("disk full")); const int innerLine = __LINE__;
  Error outer = New("ErrOuter", inner); const int outerLine = __LINE__;
  const std::string test = "ExceptionTest_RenderingsOfAChainOfTwoCodedErrors_Test::TestBody";

  EXPECT_EQ(util::Sprintf("%s", outer), "ErrOuter\n");

  // Each code, its first frame, the innermost message, then the empty line
  // left by the outer error's line feed after the cause.
  EXPECT_THAT(lines(util::Sprintf("%v", outer)),
              ElementsAre("ErrOuter", HasSubstr(test), "\t" + sourceLine(outerLine), "ErrInner", HasSubstr(test),
                          "\t" + sourceLine(innerLine), "disk full", "", ""));

  // With plus every captured frame is printed, so the frame count is compared with Callers()
  // rather than with a fixed number.
  std::vector<std::string> detailed = lines(util::Sprintf("%+v", outer));
  std::size_t at = 0;
  ASSERT_EQ(detailed[at++], "ErrOuter");
  ASSERT_THAT(detailed[at], HasSubstr(test));
  ASSERT_EQ(detailed[at + 1], "\t" + sourceLine(outerLine));
  int outerFrames = framesAt(detailed, at);
  EXPECT_GT(outerFrames, 1);  // the test runner's frames follow
  EXPECT_EQ(outerFrames, static_cast<int>(outer.coded()->Callers().size()));
  ASSERT_EQ(detailed[at++], "ErrInner");
  EXPECT_EQ(detailed[at + 1], "\t" + sourceLine(innerLine));
  EXPECT_EQ(framesAt(detailed, at), static_cast<int>(inner.coded()->Callers().size()));
  // After the inner error's frames only the plain cause and the two empty strings from the
  // trailing line feeds remain.
  EXPECT_THAT(std::vector(detailed.begin() + at, detailed.end()), ElementsAre("disk full", "", ""));
}

[[gnu::noinline]] Error makeDeep(int depth) {
  static volatile int sink = 0;
  Error e = depth == 0 ? New("ErrDeep", std::nullopt) : makeDeep(depth - 1);
  sink = sink + 1;  // keeps the recursion a real call chain
  return e;
}

TEST(ExceptionTest, StackIsCutAfterThirtyTwoFrames) {
  // Forty-one makeDeep frames plus the test's own callers exceed 32, so the stack must be cut. Its
  // innermost frame is the makeDeep that called New.
  Error e = makeDeep(40);
  EXPECT_THAT(e.coded()->Callers(), SizeIs(32));
  std::vector<std::string> verbose = lines(util::Sprintf("%v", e));
  EXPECT_THAT(verbose, SizeIs(4));  // code, one frame entry, and the final ""
  EXPECT_THAT(verbose[1], HasSubstr("makeDeep"));
  std::vector<std::string> detailed = lines(util::Sprintf("%+v", e));
  std::size_t at = 1;
  EXPECT_EQ(framesAt(detailed, at), 32);
  // `at` ends on the final empty string, so nothing follows the 32 frames.
  EXPECT_EQ(at, detailed.size() - 1);
}

TEST(ExceptionTest, RenderingEdgeCases) {
  using Data = Exception::Data;
  struct Case {
    const char* name;
    Exception error;
    char verb;
    bool plus;
    std::string want;
  };
  // Exceptions are built directly here, so stacks can be empty or hold addresses such as 1 that
  // resolve to no symbol.
  const Case cases[] = {
      {"empty code starts with an empty line", Exception("", std::nullopt, {}, std::nullopt), 'v', false, "\n"},
      {"plain ignores cause and stack", Exception("ErrX", Error("cause"), {1, 2}, Data{{"k", "v"}}), 's', true,
       "ErrX\n"},
      {"other verbs write nothing", Exception("ErrX", Error("cause"), {1}, std::nullopt), 'd', false, ""},
      {"unresolvable frame", Exception("ErrX", std::nullopt, {1}, std::nullopt), 'v', false,
       "ErrX\n\t\tunknown\n\tunknown:0\n"},
      {"empty stack, plain cause", Exception("ErrX", Error("cause"), {}, std::nullopt), 'v', true, "ErrX\ncause\n"},
      {"data sorted by key", Exception("ErrX", std::nullopt, {}, Data{{"b", "2"}, {"a", "1"}}), 'v', false,
       "ErrX\n\tdata-map[a:1 b:2]\n"},
      {"empty data writes no line", Exception("ErrX", std::nullopt, {}, Data{}), 'v', true, "ErrX\n"},
  };
  for (const Case& c : cases) {
    std::string out;
    c.error.Format(out, c.verb, c.plus);
    EXPECT_EQ(out, c.want) << c.name;
  }
}

}  // namespace
}  // namespace exception
