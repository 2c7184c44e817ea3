/*
 * Drives Router through Add, Find and Problem. A table of templates and decoded paths checks
 * whole-path matching, first-added-wins order, variable capture and pattern rules, using a fresh
 * Router for each case. Further tests check that each kind of malformed template reports a problem
 * and matches nothing, and that the empty template is valid yet matches no path.
 */
#include "common/plugin/protocol/http/router.h"

#include <gtest/gtest.h>

#include <vector>

namespace http {
namespace {

using Vars = std::map<std::string, std::string>;

// One routing case: the templates added in order, a decoded path, and the expected winner's index
// and captured variables. An empty index means no template matches.
struct MatchCase {
  const char* name;
  std::vector<std::string> templates;
  std::string path;               // decoded
  std::optional<std::size_t> index;  // of the winning template; none when nothing matches
  Vars vars;
};

// In the last case "/p/{id" has unbalanced braces and is skipped. "/p/{id}" then matches the path
// "/p/{id" because the default segment pattern takes the bytes "{id". The non-ASCII pattern case
// makes compile pick UTF-8 instead of Latin-1.
TEST(RouterTest, MatchesTheWholePathInRegistrationOrder) {
  const MatchCase cases[] = {
      {"plain template", {"/patching/install"}, "/patching/install", 0, {}},
      {"trailing slash does not match", {"/patching/install"}, "/patching/install/", std::nullopt, {}},
      {"missing trailing slash does not match", {"/patching/"}, "/patching", std::nullopt, {}},
      {"prefix does not match", {"/patching"}, "/patching/install", std::nullopt, {}},
      {"no case folding", {"/patching/install"}, "/Patching/Install", std::nullopt, {}},
      {"no path cleaning", {"/a/b"}, "/a/./b", std::nullopt, {}},
      {"dot is a plain character", {"/a.b"}, "/axb", std::nullopt, {}},
      {"regex metacharacters are plain", {"/a+(b)|c"}, "/a+(b)|c", 0, {}},
      {"first of two equal templates", {"/p", "/p"}, "/p", 0, {}},
      {"first matching template wins", {"/x", "/p/{id}", "/p/1"}, "/p/1", 1, {{"id", "1"}}},
      {"later template when earlier fail", {"/x", "/y", "/p"}, "/p", 2, {}},
      {"variable takes one segment", {"/p/{id}"}, "/p/a-b.c", 0, {{"id", "a-b.c"}}},
      {"variable takes no slash", {"/p/{id}"}, "/p/a/b", std::nullopt, {}},
      {"variable takes no empty segment", {"/p/{id}"}, "/p/", std::nullopt, {}},
      {"variable takes bytes that are not UTF-8", {"/p/{id}"}, "/p/\xff\xfe", 0, {{"id", "\xff\xfe"}}},
      {"two variables", {"/{kind}/x/{id}"}, "/task/x/7", 0, {{"kind", "task"}, {"id", "7"}}},
      {"pattern variable", {"/p/{id:[0-9]+}"}, "/p/123", 0, {{"id", "123"}}},
      {"pattern must match the whole segment", {"/p/{id:[0-9]+}"}, "/p/12a", std::nullopt, {}},
      {"pattern with counted repetition", {"/p/{id:[0-9]{2}}"}, "/p/12", 0, {{"id", "12"}}},
      {"pattern may span slashes", {"/files/{rest:.*}"}, "/files/a/b", 0, {{"rest", "a/b"}}},
      {"non-capturing group is fine", {"/p/{id:(?:a|b)+}"}, "/p/abba", 0, {{"id", "abba"}}},
      {"pattern with non-ASCII text", {"/p/{id:caf\xc3\xa9+}"}, "/p/caf\xc3\xa9\xc3\xa9", 0,
       {{"id", "caf\xc3\xa9\xc3\xa9"}}},
      {"capturing group never matches, next wins", {"/p/{id:(a)}", "/p/{x}"}, "/p/a", 1, {{"x", "a"}}},
      {"invalid template skipped", {"/p/{id", "/p/{id}"}, "/p/{id", 1, {{"id", "{id"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Router router;
    for (const auto& t : c.templates) router.Add(t);
    auto match = router.Find(c.path);
    // Checked first, so the index and variables are read only when both sides agree that there is
    // a match.
    ASSERT_EQ(match.has_value(), c.index.has_value());
    if (!match) continue;
    EXPECT_EQ(match->index, *c.index);
    EXPECT_EQ(match->vars, c.vars);
  }
}

TEST(RouterTest, InvalidTemplatesNeverMatch) {
  struct Case {
    std::string pathTemplate;
    std::string path;  // what it would match if it were taken literally or leniently
  };
  // The last two patterns fail only when compiled alone. Inside the group that compile adds,
  // "a)(b" becomes "(a)(b)" and ")(?:" becomes "()(?:)", both of which are valid, which is why
  // checkPattern compiles each pattern by itself.
  const Case cases[] = {
      {"patching/install", "patching/install"},
      {"/p/{id", "/p/{id"},
      {"/p/id}", "/p/id}"},
      {"/p/{}", "/p/x"},
      {"/p/{:[0-9]+}", "/p/1"},
      {"/p/{id:}", "/p/x"},
      {"/{id}/{id}", "/a/b"},
      {"/p/{id:(a)}", "/p/a"},
      {"/p/{id:(?P<n>a)}", "/p/a"},
      {"/p/{id:[0-9}", "/p/1"},
      {"/p/{id:a)(b}", "/p/a)(b"},
      {"/p/{id:)(?:}", "/p/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pathTemplate);
    Router router;
    std::size_t index = router.Add(c.pathTemplate);
    EXPECT_FALSE(router.Problem(index).empty());
    EXPECT_FALSE(router.Find(c.path).has_value());
  }
}

// An empty template has no variables and passes compile's leading-slash check, since that check
// skips empty text. As a plain template it matches only a path equal to it, so not "/".
TEST(RouterTest, EmptyTemplateMatchesNoPath) {
  Router router;
  EXPECT_TRUE(router.Problem(router.Add("")).empty());
  EXPECT_FALSE(router.Find("/").has_value());
}

}  // namespace
}  // namespace http
