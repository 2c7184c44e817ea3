/*
 * Builds the shell from the build's metadata with "Version" as its only command, then Create
 * attaches the caller's action and runs it over the arguments, writing version output through the
 * standard output writer.
 */
#include "common/app/app.h"

#include "common/app/shell.h"
#include "common/app/version.h"
#include "common/pluginUtils/standard_io.h"

namespace app {

App NewApp(const Metadata& metadata, util::WriteCloser& versionOut) {
  App shell;
  shell.Name = metadata.StringFileInfo.Filename;
  shell.Version = metadata.StringFileInfo.ProductVersion;
  shell.Usage = metadata.StringFileInfo.Description;
  shell.Copyright = metadata.StringFileInfo.Copyright;
  shell.Compiled = metadata.CompiledOn;
  shell.Commands.push_back(VersionCommand(metadata, versionOut));
  return shell;
}

exception::Status Create(Execute action, const std::vector<std::string>& args) {
  auto made = GetMetadata();
  App shell = NewApp(made.metadata, pluginUtils::StandardIOWriterImpl::GetWriter());
  shell.Action = std::move(action);
  return shell.Run(args);
}

}  // namespace app
