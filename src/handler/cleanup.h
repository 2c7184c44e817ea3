#pragma once

// The clean-up task: removes a download folder, named by letters only, from
// the working directory, with everything below it.

#include <string_view>

#include "common/exception/error.h"
#include "common/plugin/protocol/protocol.h"
#include "common/runtime/logger/log.h"

namespace handler {

// Accepts one or more ASCII letters and nothing else, so that the name cannot
// reach outside the working directory. Errors: "folder path is blank",
// "invalid folder path".
exception::Status validateFolderPath(std::string_view path);

struct CleanUpDownloadFolder {
  logger::Log* logger = nullptr;  // not owned; outlives the record

  // 200 "CLEANUP" without broker path, persist value or transaction
  // identifier. On a bad input or a failed removal, returns the error with a
  // response to "/errors". A missing folder is no error; a symbolic link is
  // removed itself, its target left alone.
  protocol::HandleResult Handle(protocol::Request& request);
};

// Also compiles the folder-name pattern, so that it is ready before any request.
CleanUpDownloadFolder NewCleanUp(logger::Log& logger);

}  // namespace handler
