#include "src/handler/script_folder.h"

#include <cerrno>

#include "common/runtime/util/ascii.h"
#include "common/runtime/util/fs.h"

namespace handler {

namespace {

constexpr const char* kPatchesFolder = "temp/patches";

}  // namespace

exception::Result<model::Executor> createScriptArguments(const patching::InstallInputMessage& message) {
  const auto& table = model::executorTable();
  auto row = table.find(util::AsciiLower(message.Script.Executor));
  if (row == table.end()) return exception::Fail("interpreter not implemented");

  if (util::IsNotExist(kPatchesFolder)) {
    if (!util::MkdirAll(kPatchesFolder, 0700)) return exception::Fail("failed to create folder");
  }
  auto folder = util::MkdirUnique(kPatchesFolder, "scripts", 0700);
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
