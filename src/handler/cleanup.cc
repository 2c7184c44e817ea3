/*
 * Removes a download folder named in the task input. Handle reads the input, checks that the name
 * is only ASCII letters, then removes the tree under that name. Validation comes before removal,
 * so a refused name deletes nothing. Every error is answered through errorResponse, and the answer
 * carries no transaction identifier.
 */
#include "src/handler/cleanup.h"

#include <re2/re2.h>

#include <string>

#include "common/runtime/util/fs.h"
#include "messages/patching/cleanup.h"
#include "src/handler/envelope.h"

namespace handler {

namespace {

// Compiled on first use, so that runs of the other tasks never pay for it;
// only read afterwards.
const RE2& folderNamePattern() {
  // A function-local static is initialised once even when first reached from several threads at
  // the same time.
  static const RE2 pattern("^[A-Za-z]+$");
  return pattern;
}

}  // namespace

exception::Status validateFolderPath(std::string_view path) {
  if (path.empty()) return exception::Fail("folder path is blank");
  // The anchors make the partial match cover the whole text. RE2's $ matches only at the very end,
  // so "Victim\n" fails. "Downloads" passes, while "a.b", "..", "/x" and UTF-8 letters do not.
  if (!RE2::PartialMatch(path, folderNamePattern())) return exception::Fail("invalid folder path");
  return {};
}

protocol::HandleResult CleanUpDownloadFolder::Handle(protocol::Request& request) {
  // This first line is logged under an empty identifier; only the final debug line uses the
  // request's identifier.
  logger->Debug("", "Received clean up call");

  patching::CleanUpInputMessage input;
  const std::string transactionID = requestTransactionID(request);
  if (auto read = readRequest(request, input, *logger, transactionID); !read)
    return errorResponse(*logger, read.error(), "");

  if (auto valid = validateFolderPath(input.DownloadFolderPath); !valid)
    return errorResponse(*logger, valid.error(), "");
  if (auto removed = util::RemoveAll(input.DownloadFolderPath); !removed)
    return errorResponse(*logger, removed.error(), "");

  // Reached only after the removal succeeded; any earlier failure returns before this line.
  logger->Debug(transactionID, "Send response after clean up");
  return {createResponseBody("CLEANUP", "", "", 200, ""), std::nullopt};
}

CleanUpDownloadFolder NewCleanUp(logger::Log& logger) { return CleanUpDownloadFolder{&logger}; }

}  // namespace handler
