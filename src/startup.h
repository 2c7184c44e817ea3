#pragma once

#include <string>
#include <vector>

namespace plugin {

// Runs the plugin over the process arguments (argument 0 the executable as
// invoked) and returns the exit status: 0, or 1 when the executable's folder
// cannot be resolved. (Help for an unknown name ends the process with 3.)
int Start(const std::vector<std::string>& args);

}  // namespace plugin
