#pragma once

// The build metadata of this executable (see build_info.h), turned into one
// record per process.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "common/exception/error.h"
#include "common/runtime/json/fields.h"
#include "common/runtime/util/io.h"
#include "common/runtime/util/time_text.h"

namespace app {

struct SymanticVersion {
  std::int32_t Major = 0;
  std::int32_t Minor = 0;
  std::int32_t Patch = 0;
  std::int32_t Build = 0;

  // "1.0.7.0"
  std::string String() const;

  static constexpr auto kJsonFields =
      std::tuple{json::Field("major", &SymanticVersion::Major), json::Field("minor", &SymanticVersion::Minor),
                 json::Field("patch", &SymanticVersion::Patch), json::Field("build", &SymanticVersion::Build)};
};

struct FixedFileInfo {
  SymanticVersion FileVersion;
  SymanticVersion ProductVersion;
  std::string FileType;

  static constexpr auto kJsonFields = std::tuple{json::Field("FileVersion", &FixedFileInfo::FileVersion),
                                                 json::Field("ProductVersion", &FixedFileInfo::ProductVersion),
                                                 json::Field("FileType", &FixedFileInfo::FileType)};
};

struct StringFileInfo {
  std::string Description;
  std::string Copyright;
  std::string Filename;
  std::string ProductVersion;
  std::string ProductName;

  static constexpr auto kJsonFields = std::tuple{json::Field("FileDescription", &StringFileInfo::Description),
                                                 json::Field("LegalCopyright", &StringFileInfo::Copyright),
                                                 json::Field("OriginalFilename", &StringFileInfo::Filename),
                                                 json::Field("ProductVersion", &StringFileInfo::ProductVersion),
                                                 json::Field("ProductName", &StringFileInfo::ProductName)};
};

struct Metadata {
  app::FixedFileInfo FixedFileInfo;
  app::StringFileInfo StringFileInfo;
  util::Time RunningSince;
  util::Time CompiledOn;
  std::string BuildSHA;

  static constexpr auto kJsonFields =
      std::tuple{json::Field("FixedFileInfo", &Metadata::FixedFileInfo),
                 json::Field("StringFileInfo", &Metadata::StringFileInfo),
                 json::Field("RunningSince", &Metadata::RunningSince),
                 json::Field("CompiledOn", &Metadata::CompiledOn), json::Field("BuildSHA", &Metadata::BuildSHA)};
};

// A metadata record and the error met while making it. The record is usable
// (partly filled) even when `error` holds a failure.
struct MetadataResult {
  const Metadata& metadata;
  exception::Status error;
};

// The process's metadata, made from the build texts on the first call; that
// call returns the JSON decoding error, if any, and every later call the same
// record with no error. When the compile date does not parse, its error text
// and a line feed go to standard output and the current time stands in.
// Thread-safe.
MetadataResult GetMetadata();

// What GetMetadata does once, from explicit texts: `out` receives the compile
// date's parse error. RunningSince is the local time now.
std::pair<Metadata, exception::Status> MakeMetadata(std::string_view metadataText, std::string_view compileDate,
                                                    std::string_view commitSHA, util::Writer& out);

}  // namespace app
