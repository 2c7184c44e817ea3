#pragma once

// Pieces of the shell shared by its runner and its help texts.

#include <vector>

#include "common/app/flags.h"
#include "common/app/shell.h"

namespace app {

inline constexpr Flag kHelpFlag{"help", "h", "show help"};
inline constexpr Flag kVersionFlag{"version", "v", "print the version"};

// `commands` followed by the built-in help command running `helpAction`,
// unless a command already answers to "help".
std::vector<Command> WithHelpCommand(const std::vector<Command>& commands, Execute helpAction);

}  // namespace app
