#include "src/handler/script_folder.h"

#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>

#include "common/runtime/util/ascii.h"
#include "common/runtime/util/folder_lock.h"
#include "common/runtime/util/fs.h"

namespace handler {

namespace {

constexpr const char* kPatchesFolder = "temp/patches";
constexpr std::string_view kScriptsPrefix = "scripts";
// A sweeper may take a fresh folder before we lock it; then we make another.
constexpr int kClaimAttempts = 5;

std::mutex gOwnedLock;
std::map<std::string, util::FolderLock> gOwned;

bool isScriptFolderName(std::string_view name) {
  if (!name.starts_with(kScriptsPrefix) || name.size() == kScriptsPrefix.size()) return false;
  return name.substr(kScriptsPrefix.size()).find_first_not_of("0123456789") == std::string_view::npos;
}

void removeStaleScriptFolders() {
  std::error_code ec;
  std::filesystem::directory_iterator it(kPatchesFolder, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (!isScriptFolderName(it->path().filename().native())) continue;
    std::string path = it->path().native();
    // Held while the folder goes, so that nobody else sweeps it at the same time.
    if (auto lock = util::FolderLock::TryLock(path)) (void)util::RemoveAll(path);
  }
}

// A new script folder, locked as ours.
exception::Result<std::string> makeOwnedFolder() {
  for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
    auto folder = util::MkdirUnique(kPatchesFolder, kScriptsPrefix, 0700);
    if (!folder) return folder;
    auto lock = util::FolderLock::TryLock(*folder);
    if (!lock) continue;
    std::lock_guard guard(gOwnedLock);
    gOwned.insert_or_assign(*folder, std::move(*lock));
    return folder;
  }
  return exception::Fail("no script folder could be locked");
}

}  // namespace

void releaseScriptFolder(const std::string& folder) {
  std::lock_guard guard(gOwnedLock);
  gOwned.erase(folder);
}

exception::Result<model::Executor> createScriptArguments(const patching::InstallInputMessage& message) {
  const auto& table = model::executorTable();
  auto row = table.find(util::AsciiLower(message.Script.Executor));
  if (row == table.end()) return exception::Fail("interpreter not implemented");

  if (util::IsNotExist(kPatchesFolder)) {
    if (!util::MkdirAll(kPatchesFolder, 0700)) return exception::Fail("failed to create folder");
  }
  removeStaleScriptFolders();
  auto folder = makeOwnedFolder();
  if (!folder) return exception::Fail("failed to create script");
  return model::PrepareExecutor(row->second, *folder + "/");
}

exception::Result<model::Executor> writeFile(const patching::InstallInputMessage& message,
                                             const model::Executor& executor, logger::Log& logger,
                                             std::string_view transactionID) {
  if (auto st = util::WriteFile(executor.ScriptFileName, message.Script.Body, 0644); !st)
    return exception::Fail(st.error());
  if (!util::IsNotExist(executor.ScriptFileName)) return executor;

  logger.Error(transactionID, util::PathError("stat", executor.ScriptFileName, ENOENT).message(),
               "file(%s) does not exist, retrying write to file", executor.ScriptFileName);
  auto again = createScriptArguments(message);
  if (!again) return again;
  if (auto st = util::WriteFile(again->ScriptFileName, message.Script.Body, 0644); !st)
    return exception::Fail(st.error());
  return again;
}

}  // namespace handler
