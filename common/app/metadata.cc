/*
 * Builds one metadata record for the process: the time fields and SHA are filled first, then the
 * JSON build text is decoded over the same record. GetMetadata keeps the first result behind a
 * once flag and hands out that record afterwards.
 */
#include "common/app/metadata.h"

#include <mutex>
#include <optional>

#include "common/app/build_info.h"
#include "common/pluginUtils/standard_io.h"
#include "common/runtime/json/reader.h"

namespace app {

std::string SymanticVersion::String() const {
  return std::to_string(Major) + "." + std::to_string(Minor) + "." + std::to_string(Patch) + "." +
         std::to_string(Build);
}

std::pair<Metadata, exception::Status> MakeMetadata(std::string_view metadataText, std::string_view compileDate,
                                                    std::string_view commitSHA, util::Writer& out) {
  Metadata metadata;
  auto compiled = util::ParseRFC1123Z(compileDate);
  if (!compiled) (void)out.Write(compiled.error().message() + "\n");
  metadata.RunningSince = util::NowLocal();
  // Falling back to the current time keeps CompiledOn nonzero when the date text is rejected.
  metadata.CompiledOn = compiled ? *compiled : util::NowLocal();
  metadata.BuildSHA = std::string(commitSHA);
  exception::Status decoded = json::Decode(metadataText, metadata, json::Trailing::WhitespaceOnly);
  return {std::move(metadata), std::move(decoded)};
}

MetadataResult GetMetadata() {
  static std::once_flag once;
  static std::optional<Metadata> metadata;
  exception::Status error;
  // Only the first caller's lambda runs, so only that call fills its local error; every later call
  // returns an empty Status.
  std::call_once(once, [&] {
    auto made = MakeMetadata(BuildMetadataText(), BuildCompileDate(), BuildCommitSHA(),
                             pluginUtils::StandardIOWriterImpl::GetWriter());
    metadata = std::move(made.first);
    error = std::move(made.second);
  });
  return {*metadata, std::move(error)};
}

}  // namespace app
