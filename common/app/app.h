#pragma once

// The plugin's shell: the build's identity and the "Version" command.
// Create (declared in shell.h) runs it.

#include <string>
#include <vector>

#include "common/app/metadata.h"
#include "common/app/shell.h"
#include "common/exception/error.h"
#include "common/runtime/util/io.h"

namespace app {

// A shell named and versioned from `metadata` (name: OriginalFilename,
// version: the product version text, usage: FileDescription, copyright:
// LegalCopyright, compile time: CompiledOn) whose one command is "Version",
// writing to `versionOut`. The caller sets Action.
App NewApp(const Metadata& metadata, util::WriteCloser& versionOut);

}  // namespace app
