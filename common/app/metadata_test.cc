/*
 * Tests MakeMetadata with fixed texts and a writer that captures output, and GetMetadata against
 * the texts compiled into this binary. The JSON fixture checks that key matching ignores letter
 * case and that keys with no declared field are skipped.
 */
#include "common/app/metadata.h"

#include <gtest/gtest.h>

#include "common/app/build_info.h"

namespace app {
namespace {

class StringWriter final : public util::Writer {
 public:
  exception::Status Write(std::string_view data) override {
    text.append(data);
    return {};
  }
  std::string text;
};

// Key case differs from the declared keys on purpose; unknown keys are ignored.
constexpr std::string_view kMetadataText = R"({
  "FixedFileInfo": {
    "FileVersion": {"Major": 1, "minor": 0, "PATCH": 7, "build": 0},
    "ProductVersion": {"major": 2, "minor": 1, "patch": 0, "build": 3},
    "FileType": "APP"
  },
  "stringfileinfo": {
    "FileDescription": "Patching plugin for managed Linux devices",
    "LegalCopyright": "(c) Example",
    "OriginalFilename": "patching-plugin",
    "ProductVersion": "1.0.0.0",
    "ProductName": "Patching Plugin"
  },
  "VarFileInfo": {"Translation": {"LangID": "0409", "CharsetID": "04B0"}}
})";

TEST(SymanticVersion, StringJoinsTheFourNumbers) {
  EXPECT_EQ((SymanticVersion{1, 0, 7, 0}.String()), "1.0.7.0");
  // Negative and maximum int32 parts print as plain decimal, with no clamping or padding.
  EXPECT_EQ((SymanticVersion{-1, 22, 333, 2147483647}.String()), "-1.22.333.2147483647");
}

TEST(Metadata, MadeFromTheBuildTexts) {
  StringWriter out;
  // The +0200 offset makes the expected seconds 7200 lower than the same wall-clock time at +0000
  // in the decode-error test below (1714972089 versus 1714979289).
  auto [m, error] = MakeMetadata(kMetadataText, "Mon, 06 May 2024 07:08:09 +0200", "abc123", out);
  ASSERT_TRUE(error) << error.error().message();
  EXPECT_EQ(out.text, "");
  EXPECT_EQ(m.FixedFileInfo.FileVersion.String(), "1.0.7.0");
  EXPECT_EQ(m.FixedFileInfo.ProductVersion.String(), "2.1.0.3");
  EXPECT_EQ(m.FixedFileInfo.FileType, "APP");
  EXPECT_EQ(m.StringFileInfo.Description, "Patching plugin for managed Linux devices");
  EXPECT_EQ(m.StringFileInfo.Copyright, "(c) Example");
  EXPECT_EQ(m.StringFileInfo.Filename, "patching-plugin");
  EXPECT_EQ(m.StringFileInfo.ProductVersion, "1.0.0.0");
  EXPECT_EQ(m.StringFileInfo.ProductName, "Patching Plugin");
  EXPECT_EQ(m.BuildSHA, "abc123");
  EXPECT_EQ(m.CompiledOn, (util::Time{1714972089, 0, 7200}));
  EXPECT_FALSE(m.RunningSince.IsZero());
}

TEST(Metadata, BadCompileDateIsReportedAndReplacedByNow) {
  StringWriter out;
  // A date with no weekday or clock time fails RFC1123Z parsing. The written text must equal the
  // parser's own message plus a line feed, and JSON decoding still succeeds.
  auto [m, error] = MakeMetadata(kMetadataText, "06 May 2024", "", out);
  EXPECT_TRUE(error);
  auto parse = util::ParseRFC1123Z("06 May 2024");
  ASSERT_FALSE(parse);
  EXPECT_EQ(out.text, parse.error().message() + "\n");
  EXPECT_FALSE(m.CompiledOn.IsZero());
  EXPECT_EQ(m.StringFileInfo.Filename, "patching-plugin");
}

TEST(Metadata, DecodeErrorsComeBackWithTheRecord) {
  // Each text fails decoding for its own reason: a string for a number, an int32 overflow, a
  // number for a string, truncated JSON and empty input.
  const std::string_view texts[] = {
      R"({"FixedFileInfo": {"FileVersion": {"major": "1"}}})",
      R"({"FixedFileInfo": {"FileVersion": {"major": 2147483648}}})",
      R"({"StringFileInfo": {"ProductName": 5}})",
      R"({"StringFileInfo": )",
      "",
  };
  for (auto text : texts) {
    SCOPED_TRACE(text);
    StringWriter out;
    auto [m, error] = MakeMetadata(text, "Mon, 06 May 2024 07:08:09 +0000", "sha", out);
    // Even when decoding fails, the fields set before decoding (SHA and compile time) survive in
    // the returned record.
    EXPECT_FALSE(error);
    EXPECT_EQ(m.BuildSHA, "sha");
    EXPECT_EQ(m.CompiledOn, (util::Time{1714979289, 0, 0}));
  }
}

TEST(Metadata, ProcessRecordIsTheBuildsAndMadeOnce) {
  auto first = GetMetadata();
  auto second = GetMetadata();
  // The equal addresses show both calls share the one static record; the second call reports no
  // error.
  EXPECT_EQ(&first.metadata, &second.metadata);
  EXPECT_TRUE(second.error);
  EXPECT_EQ(first.metadata.BuildSHA, BuildCommitSHA());
  EXPECT_EQ(first.metadata.StringFileInfo.Filename, "patching-plugin");
  EXPECT_EQ(first.metadata.StringFileInfo.ProductName, "Patching Plugin");
  EXPECT_EQ(first.metadata.FixedFileInfo.FileType, "APP");
}

}  // namespace
}  // namespace app
