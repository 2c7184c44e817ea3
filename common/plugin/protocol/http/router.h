#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}

namespace http {

// Matches a decoded request path against path templates, in the order they
// were added; the first match wins.
//
// A template is matched against the whole path. Text outside braces matches
// itself byte for byte (no trailing-slash tolerance, no case folding, no path
// cleaning). "{name}" matches one segment (one or more bytes other than "/");
// "{name:pattern}" matches the RE2 expression `pattern`. A template that is
// not empty and does not start with "/", has unbalanced braces, a variable
// without a name or pattern, the same variable twice, or a pattern that does
// not compile or has a capturing group is kept but never matches.
//
// Not thread-safe for Add; Match may run concurrently with other Matches.
class Router {
 public:
  struct Match {
    std::size_t index;  // of the template, in the order added
    std::map<std::string, std::string> vars;
  };

  Router();
  ~Router();
  Router(Router&&) noexcept;
  Router& operator=(Router&&) noexcept;

  // Adds a template and returns its index. Only templates with variables
  // compile a regular expression, on the first Find or Problem that needs it.
  std::size_t Add(std::string_view pathTemplate);

  // Why the template at `index` never matches; empty when it is valid.
  const std::string& Problem(std::size_t index) const;

  std::optional<Match> Find(std::string_view path) const;

 private:
  struct Entry;
  std::vector<std::unique_ptr<Entry>> entries_;
};

}  // namespace http
