#pragma once

// The version report: a JSON record made from the build metadata, and the
// shell's "Version" command that writes it.

#include <string>
#include <tuple>

#include "common/app/metadata.h"
#include "common/app/shell.h"
#include "common/exception/error.h"
#include "common/runtime/json/fields.h"
#include "common/runtime/util/io.h"
#include "common/runtime/util/time_text.h"

namespace app {

struct Version {
  std::string Name;
  std::string FileVersion;
  std::string ProductVersion;
  util::Time LastModifiedOn;  // always the zero time
  std::string BuildSHA;
  util::Time CompiledOn;
  util::Time RunningSince;

  static constexpr auto kJsonFields =
      std::tuple{json::Field("name", &Version::Name),
                 json::Field("file_version", &Version::FileVersion),
                 json::Field("product_version", &Version::ProductVersion),
                 json::Field("lastModifiedOn", &Version::LastModifiedOn),
                 json::Field("build_sha", &Version::BuildSHA),
                 json::Field("compiled_on", &Version::CompiledOn),
                 json::Field("running_since", &Version::RunningSince)};
};

// The report of `metadata`.
Version VersionOf(const Metadata& metadata);

// The report of the process's metadata; an empty Version and the error when
// GetMetadata fails.
exception::Result<Version> CreateVersion();

// Writes the report as compact JSON in one write, without a line feed.
// Returns CreateVersion's error (nothing written) or the write error.
exception::Status WriteVersion(util::Writer& writer);

// The "Version" command (alias "Version", listed under the product name):
// writes the report to `out`, then closes `out` even when the write failed,
// and returns the write's result. `out` must outlive the command.
Command VersionCommand(const Metadata& metadata, util::WriteCloser& out);

}  // namespace app
