#include "common/plugin/protocol/http/router.h"

#include <re2/re2.h>

#include <algorithm>
#include <mutex>

namespace http {

namespace {

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Paths are bytes: ASCII patterns run in Latin-1 so that "[^/]+" also takes
// bytes that are not UTF-8; a pattern with non-ASCII text needs UTF-8.
RE2::Options regexOptions(bool utf8) {
  RE2::Options options;
  options.set_log_errors(false);
  options.set_encoding(utf8 ? RE2::Options::EncodingUTF8 : RE2::Options::EncodingLatin1);
  return options;
}

// A template turned into one anchored expression with a group per variable.
struct Compiled {
  std::vector<std::string> names;
  std::unique_ptr<RE2> regex;  // null for a template without variables
  std::string problem;         // why it never matches; empty when valid
};

// The end of the variable that opens at `open`: the brace that balances it,
// or npos.
std::size_t closingBrace(std::string_view text, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    if (text[i] == '{') ++depth;
    if (text[i] == '}' && --depth == 0) return i;
  }
  return std::string_view::npos;
}

std::string checkPattern(std::string_view pattern, bool utf8) {
  RE2 alone(re2::StringPiece(pattern.data(), pattern.size()), regexOptions(utf8));
  if (!alone.ok()) return "pattern \"" + std::string(pattern) + "\" does not compile: " + alone.error();
  if (alone.NumberOfCapturingGroups() > 0) return "pattern \"" + std::string(pattern) + "\" has a capturing group";
  return {};
}

Compiled compile(std::string_view text) {
  Compiled out;
  if (!text.empty() && text.front() != '/') return {{}, nullptr, "template does not start with \"/\""};
  std::string expression;
  std::vector<std::string> patterns;
  std::size_t literalStart = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '}') return {{}, nullptr, "unbalanced braces"};
    if (text[i] != '{') continue;
    std::size_t close = closingBrace(text, i);
    if (close == std::string_view::npos) return {{}, nullptr, "unbalanced braces"};
    std::string_view variable = text.substr(i + 1, close - i - 1);
    std::size_t colon = variable.find(':');
    std::string name(variable.substr(0, colon));
    std::string pattern = colon == std::string_view::npos ? "[^/]+" : std::string(variable.substr(colon + 1));
    if (name.empty() || pattern.empty()) return {{}, nullptr, "variable without name or pattern"};
    if (std::find(out.names.begin(), out.names.end(), name) != out.names.end()) {
      return {{}, nullptr, "variable \"" + name + "\" appears twice"};
    }
    std::string_view literal = text.substr(literalStart, i - literalStart);
    expression += RE2::QuoteMeta(re2::StringPiece(literal.data(), literal.size()));
    expression += "(" + pattern + ")";
    out.names.push_back(std::move(name));
    patterns.push_back(std::move(pattern));
    literalStart = close + 1;
    i = close;
  }
  if (out.names.empty()) return out;
  std::string_view tail = text.substr(literalStart);
  expression += RE2::QuoteMeta(re2::StringPiece(tail.data(), tail.size()));
  bool utf8 = !std::all_of(patterns.begin(), patterns.end(), isAscii);
  for (const std::string& pattern : patterns) {
    if (std::string problem = checkPattern(pattern, utf8); !problem.empty()) return {{}, nullptr, problem};
  }
  auto regex = std::make_unique<RE2>(expression, regexOptions(utf8));
  if (!regex->ok()) return {{}, nullptr, "template does not compile: " + regex->error()};
  out.regex = std::move(regex);
  return out;
}

}  // namespace

// A template with variables has its expression compiled the first time a
// path reaches it, so a run pays only for the routes it looks at. One
// without variables needs no expression and is checked when added.
struct Router::Entry {
  std::string text;
  bool hasVariables = false;
  std::once_flag once;
  Compiled compiled;

  const Compiled& get() {
    if (hasVariables) std::call_once(once, [this] { compiled = compile(text); });
    return compiled;
  }
};

Router::Router() = default;
Router::~Router() = default;
Router::Router(Router&&) noexcept = default;
Router& Router::operator=(Router&&) noexcept = default;

std::size_t Router::Add(std::string_view pathTemplate) {
  auto entry = std::make_unique<Entry>();
  entry->text = std::string(pathTemplate);
  entry->hasVariables = pathTemplate.find('{') != std::string_view::npos;
  if (!entry->hasVariables) entry->compiled = compile(pathTemplate);
  entries_.push_back(std::move(entry));
  return entries_.size() - 1;
}

const std::string& Router::Problem(std::size_t index) const { return entries_.at(index)->get().problem; }

std::optional<Router::Match> Router::Find(std::string_view path) const {
  std::vector<re2::StringPiece> groups;
  for (std::size_t index = 0; index < entries_.size(); ++index) {
    Entry& entry = *entries_[index];
    const Compiled& compiled = entry.get();
    if (!compiled.problem.empty()) continue;
    if (!compiled.regex) {
      if (path == entry.text) return Match{index, {}};
      continue;
    }
    groups.assign(compiled.names.size() + 1, re2::StringPiece());
    if (!compiled.regex->Match(re2::StringPiece(path.data(), path.size()), 0, path.size(), RE2::ANCHOR_BOTH,
                               groups.data(), static_cast<int>(groups.size()))) {
      continue;
    }
    Match match{index, {}};
    for (std::size_t v = 0; v < compiled.names.size(); ++v) {
      match.vars.emplace(compiled.names[v], std::string(groups[v + 1].data(), groups[v + 1].size()));
    }
    return match;
  }
  return std::nullopt;
}

}  // namespace http
