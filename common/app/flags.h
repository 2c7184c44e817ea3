#pragma once

// Boolean flags in the command-line style of the shell: "-name", "--name",
// "-name=true|false". Parsing stops at the first argument that does not begin
// with "-" (a lone "-" included), or after "--", which is dropped.

#include <string>
#include <string_view>
#include <vector>

#include "common/exception/error.h"

namespace app {

struct Flag {
  std::string_view name;   // long name, shown as --name
  std::string_view alias;  // short name, shown as -alias; may be empty
  std::string_view usage;

  bool HasName(std::string_view n) const { return n == name || (!alias.empty() && n == alias); }
};

struct ParsedFlags {
  std::vector<std::string> set;         // long names of the flags that ended up true
  std::vector<std::string> positional;  // the arguments after the flags

  bool IsSet(const Flag& flag) const;
};

// Errors, as the shell prints them after "Incorrect Usage.":
// "flag provided but not defined: -x", "bad flag syntax: ---x",
// `invalid boolean value "maybe" for -help: parse error`.
exception::Result<ParsedFlags> ParseFlags(const std::vector<std::string>& args, const std::vector<Flag>& flags);

}  // namespace app
