#pragma once

// Texts fixed when the executable is built. Their definitions are generated at
// build time (cmake/build_metadata.cmake), so a new commit or an edited
// metadata.json recompiles one small file only.

#include <string_view>

namespace app {

// The metadata JSON object (common/app/metadata.json unless the build names
// another file).
std::string_view BuildMetadataText();
// RFC 1123 with a numeric zone, "Mon, 06 May 2024 07:08:09 +0200".
std::string_view BuildCompileDate();
// The commit the binary was built from; empty when the build did not know it.
std::string_view BuildCommitSHA();

}  // namespace app
