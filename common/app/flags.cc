/*
 * Parses leading boolean flags: each argument beginning with '-' is matched by long name or alias,
 * an optional "=value" is read as a boolean, and the flag's long name is added to or removed from
 * the set, so the last mention of a flag wins. Whatever follows the flags is kept as positional.
 */
#include "common/app/flags.h"

#include <algorithm>
#include <optional>

namespace app {
namespace {

std::optional<bool> parseBool(std::string_view text) {
  for (std::string_view yes : {"1", "t", "T", "true", "TRUE", "True"}) {
    if (text == yes) return true;
  }
  for (std::string_view no : {"0", "f", "F", "false", "FALSE", "False"}) {
    if (text == no) return false;
  }
  return std::nullopt;
}

void record(std::vector<std::string>& set, std::string_view name, bool value) {
  auto it = std::ranges::find(set, name);
  if (value && it == set.end()) set.emplace_back(name);
  if (!value && it != set.end()) set.erase(it);
}

}  // namespace

bool ParsedFlags::IsSet(const Flag& flag) const { return std::ranges::find(set, flag.name) != set.end(); }

exception::Result<ParsedFlags> ParseFlags(const std::vector<std::string>& args, const std::vector<Flag>& flags) {
  ParsedFlags parsed;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') break;
    if (arg == "--") {
      ++i;
      break;
    }
    // One or two dashes are stripped, so a third dash, as in "---x", leaves a name starting with
    // '-', which is rejected.
    std::string_view name = arg.substr(arg[1] == '-' ? 2 : 1);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return exception::Fail("bad flag syntax: " + std::string(arg));
    }
    std::optional<std::string_view> value;
    if (auto eq = name.find('='); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    auto flag = std::ranges::find_if(flags, [&](const Flag& f) { return f.HasName(name); });
    if (flag == flags.end()) {
      return exception::Fail("flag provided but not defined: -" + std::string(name));
    }
    // A bare flag means true, so "-v -v=false" ends with v unset.
    std::optional<bool> on = value ? parseBool(*value) : true;
    if (!on) {
      return exception::Fail("invalid boolean value \"" + std::string(*value) + "\" for -" + std::string(name) +
                             ": parse error");
    }
    record(parsed.set, flag->name, *on);
  }
  // `i` is the first argument not consumed: the break point, or the argument after "--".
  parsed.positional.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return parsed;
}

}  // namespace app
