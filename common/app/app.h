#pragma once

// The plugin's shell: the build's identity and the "Version" command, and
// Create, which runs it.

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

// The plugin's command line.
//
// Builds the shell from GetMetadata (its error is not consulted), makes
// `action` its main action and runs it over `args` (args[0] is the program)
// on standard output and standard error. Returns the shell's result: the main
// action's or the "Version" command's error, or the usage error of an
// undefined flag.
//
// "help NAME" for a NAME that is no command does not return: it writes
// "No help topic for 'NAME'" to standard error and ends the process with exit
// status 3 (ExitProcess). The "Version" command leaves standard output closed
// for the reader (descriptor 1 then refers to /dev/null).
exception::Status Create(Execute action, const std::vector<std::string>& args);

}  // namespace app
