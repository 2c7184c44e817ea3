// A request target and the route it selects. The input is a path template,
// a line feed, and a target (no line feed: the whole input is the target).
//
// A parsed target written back parses to the same target. A route match
// gives back the path when each variable of the template is replaced by its
// value; a template without variables matches only its own text.

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "common/plugin/protocol/http/request_target.h"
#include "common/plugin/protocol/http/router.h"
#include "fuzz/check.h"

namespace {

// The plugin's own routes, and templates with variables of both kinds.
constexpr std::string_view kTemplates[] = {
    "/patching/config/cleanUp", "/patching/install", "/patching/builtInUpdate", "/patching/patching/postpone",
    "/patching/assessment",     "/p/{id}",           "/p/{a}/x/{b}",            "/f/{rest:.*}",
    "/n/{id:[0-9]{2,4}}",
};

void checkSameTarget(const http::RequestTarget& a, const http::RequestTarget& b) {
  FUZZ_CHECK(a.Path == b.Path);
  FUZZ_CHECK(a.EscapedPath == b.EscapedPath);
  FUZZ_CHECK(a.HasQuery == b.HasQuery);
  FUZZ_CHECK(a.RawQuery == b.RawQuery);
}

// The template with each "{...}" replaced by the value of its variable.
std::string fill(std::string_view pathTemplate, const std::map<std::string, std::string>& vars) {
  std::string out;
  for (std::size_t i = 0; i < pathTemplate.size(); ++i) {
    if (pathTemplate[i] != '{') {
      out.push_back(pathTemplate[i]);
      continue;
    }
    std::size_t end = i;
    for (int depth = 0; end < pathTemplate.size(); ++end) {
      if (pathTemplate[end] == '{') ++depth;
      if (pathTemplate[end] == '}' && --depth == 0) break;
    }
    std::string_view variable = pathTemplate.substr(i + 1, end - i - 1);
    out += vars.at(std::string(variable.substr(0, variable.find(':'))));
    i = end;
  }
  return out;
}

void checkMatch(const http::Router& router, std::span<const std::string_view> templates, std::string_view path) {
  auto match = router.Find(path);
  if (!match) return;
  std::string_view winner = templates[match->index];
  FUZZ_CHECK(router.Problem(match->index).empty());
  FUZZ_CHECK(fill(winner, match->vars) == path);
  if (winner.find('{') == std::string_view::npos) FUZZ_CHECK(winner == path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input = fuzz::Text(data, size);
  std::size_t lf = input.find('\n');
  std::string_view own = lf == std::string_view::npos ? std::string_view() : input.substr(0, lf);
  std::string_view target = lf == std::string_view::npos ? input : input.substr(lf + 1);
  // Regular expressions cost time by their size; real templates are short.
  if (own.size() > 256) return 0;

  auto parsed = http::ParseRequestTarget(target);
  if (!parsed) return 0;
  FUZZ_CHECK(!parsed->Path.empty());
  auto again = http::ParseRequestTarget(parsed->String());
  FUZZ_CHECK(again.has_value());
  checkSameTarget(*parsed, *again);
  FUZZ_CHECK(again->String() == parsed->String());

  std::vector<std::string_view> templates;
  http::Router router;
  if (!own.empty()) templates.push_back(own);
  templates.insert(templates.end(), std::begin(kTemplates), std::end(kTemplates));
  for (std::string_view t : templates) router.Add(t);
  checkMatch(router, templates, parsed->Path);
  return 0;
}
