/*
 * Turns the metadata record into a flat version report and encodes it as JSON. The Version
 * command's action writes that report, closes its stream and returns the write's status.
 */
#include "common/app/version.h"

#include "common/runtime/json/writer.h"

namespace app {

Version VersionOf(const Metadata& metadata) {
  // FileVersion comes from the numeric FixedFileInfo, while ProductVersion comes from the string
  // table, so the two can differ.
  return Version{.Name = metadata.StringFileInfo.Filename,
                 .FileVersion = metadata.FixedFileInfo.FileVersion.String(),
                 .ProductVersion = metadata.StringFileInfo.ProductVersion,
                 .LastModifiedOn = util::Time{},
                 .BuildSHA = metadata.BuildSHA,
                 .CompiledOn = metadata.CompiledOn,
                 .RunningSince = metadata.RunningSince};
}

exception::Result<Version> CreateVersion() {
  auto [metadata, error] = GetMetadata();
  // A decoding error from the first GetMetadata call makes this fail even though a partial record
  // exists.
  if (!error) return std::unexpected(error.error());
  return VersionOf(metadata);
}

exception::Status WriteVersion(util::Writer& writer) {
  auto version = CreateVersion();
  if (!version) return std::unexpected(version.error());
  return writer.Write(json::Encode(*version));
}

Command VersionCommand(const Metadata& metadata, util::WriteCloser& out) {
  return Command{.Name = "Version",
                 .Aliases = {"Version"},
                 .Category = metadata.StringFileInfo.ProductName,
                 .Usage = "Binary Version Information",
                 .Action = [&out](const std::vector<std::string>&) -> exception::Status {
                   exception::Status written = WriteVersion(out);
                   (void)out.Close();
                   return written;
                 }};
}

}  // namespace app
