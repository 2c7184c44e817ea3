/*
 * Drives BuiltInUpdate::Handle from whole task requests in a scratch working directory. The
 * directory holds one configuration file and one folder with known text and permission bits. Each
 * test checks the fixed 200 answer, the error lines captured from the log, and whether the file
 * and folder changed. Item failures show up only as log lines, while an unreadable list fails the
 * request without applying anything.
 */
#include "src/handler/builtin_update.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "src/handler/task_test_support.h"

namespace handler {
namespace {

using testing::Base64;
using testing::CapturedLog;
using testing::ExpectErrorsResponse;
using testing::RawTaskRequest;
using testing::ReadText;
using testing::TaskRequest;
using testing::WriteText;

using Line = std::pair<std::string, std::string>;

// One list entry with a fixed executionID; params are Base64-encoded, one of the two forms the
// list reader accepts for them.
std::string item(std::string_view type, std::string_view params) {
  return R"({"executionID":"e1","type":")" + std::string(type) + R"(","params":")" + Base64(params) + R"("})";
}

std::string list(const std::vector<std::string>& items) {
  std::string json = "[";
  // The first entry gets no comma because json is still just "[" (size 1) at that point, e.g. {a,
  // b} gives "[a,b]".
  for (const auto& i : items) json += (json.size() > 1 ? "," : "") + i;
  return json + "]";
}

// Keeps the permission bits plus setuid, setgid and sticky, so tests can compare against values
// such as 04755.
mode_t permissionsOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

class BuiltInUpdateTest : public testing::InWorkDir {
 protected:
  void SetUp() override {
    InWorkDir::SetUp();
    // app.conf and data are the only targets the cases touch; expectUnchanged compares against
    // exactly these contents and modes.
    WriteText("app.conf", "level=1\n", 0640);
    ASSERT_EQ(::mkdir("data", 0700), 0);
  }

  // Expects the fixed answer and returns the error log lines.
  std::vector<Line> expectDone(protocol::Request& request, std::string_view requestID) {
    CapturedLog log;
    auto result = NewBuiltInUpdate(cfg, log.log()).Handle(request);
    EXPECT_FALSE(result.error) << result.error->message();
    EXPECT_TRUE(result.response);
    if (!result.response) return {};
    EXPECT_EQ(result.response->Status, 200);
    EXPECT_EQ(result.response->Body, "BUILT-IN UPDATE");
    protocol::Headers::Map headers{{"Content-Type", {"text/json"}}};
    // The answer carries X-Request-Id only when the request had one, e.g. "" leaves just
    // Content-Type.
    if (!requestID.empty()) headers["X-Request-Id"] = {std::string(requestID)};
    EXPECT_EQ(result.response->Headers.entries(), headers);
    EXPECT_EQ(result.response->TransactionID, requestID);
    // The first debug line is logged under the request's identifier before the input is read, so
    // it is present on every path.
    EXPECT_EQ(log.At("DEBUG").front(), (Line{std::string(requestID), "Received built-in update call"}));
    return log.At("ERROR");
  }

  void expectUnchanged() {
    EXPECT_EQ(ReadText("app.conf"), "level=1\n");
    EXPECT_EQ(permissionsOf("data"), 0700u);
  }

  config::ConfigRef cfg = std::make_shared<config::PatchingPluginConfig>();
};

TEST_F(BuiltInUpdateTest, FailedItemDoesNotStopTheOthers) {
  // The registry item fails first, yet the next two still apply. The config_file item names a
  // missing file before app.conf and still edits app.conf, so one absent candidate is not an
  // error.
  auto request = TaskRequest(list({item("registry", R"({"file":"x","keyValue":{"a":"b"}})"),
                                   item("config_file", R"({"files":["missing.conf","app.conf"],"find":"1","replace":"2"})"),
                                   item("folder_permission", R"({"dir":"data","mode":8389101})")}),
                             "tx-1");
  auto errors = expectDone(request, "tx-1");
  // A captured error line is the error's text followed by a space and the log call's own text.
  EXPECT_EQ(errors, (std::vector<Line>{{"tx-1", "not implemented for current os Detect built-in update failed"}}));
  EXPECT_EQ(ReadText("app.conf"), "level=2\n");
  // The edit rewrites the text but leaves the file's permission bits at 0640.
  EXPECT_EQ(permissionsOf("app.conf"), 0640u);
  EXPECT_EQ(permissionsOf("data"), 04755u);
}

TEST_F(BuiltInUpdateTest, ParamsMayBeAListOfByteValues) {
  std::string params = R"({"files":["app.conf"],"find":"level","replace":"depth"})";
  std::string bytes;
  // Turns each byte of the JSON text into its decimal value, giving params as a list of numbers
  // instead of Base64 text.
  for (unsigned char c : params) bytes += (bytes.empty() ? "" : ",") + std::to_string(c);
  // No executionID and no request identifier, so expectDone checks an answer without X-Request-Id.
  auto request = TaskRequest(R"([{"type":"config_file","params":[)" + bytes + "]}]", "");
  EXPECT_TRUE(expectDone(request, "").empty());
  EXPECT_EQ(ReadText("app.conf"), "depth=1\n");
}

TEST_F(BuiltInUpdateTest, EachFailingItemIsLoggedAndChangesNothing) {
  struct Case {
    const char* name;
    std::string item;
    const char* error;  // nullptr: the JSON reader's own text
  };
  // Every case is a single item that the list reader accepts. Its failure therefore comes from
  // detectBuiltInUpdateType and is only logged, while the request itself still succeeds.
  const Case cases[] = {
      {"type in another letter case", item("Config_File", R"({"files":["app.conf"],"find":"1","replace":"2"})"),
       "wrong built-in update type"},
      {"no type", R"({"params":"e30="})", "wrong built-in update type"},
      {"no candidate exists", item("config_file", R"({"files":["a.conf"],"find":"1","replace":"2"})"),
       "files dows not exist"},
      {"registry", item("registry", "{}"), "not implemented for current os"},
      {"missing folder", item("folder_permission", R"({"dir":"nodir","mode":493})"),
       "stat nodir: no such file or directory"},
      {"params absent", R"({"type":"config_file"})", nullptr},
      {"params not JSON", item("config_file", "files=app.conf"), nullptr},
      {"files not a list", item("config_file", R"({"files":"app.conf","find":"1","replace":"2"})"), nullptr},
      {"keyValue not an object", item("registry", R"({"keyValue":["a"]})"), nullptr},
      {"mode as a string", item("folder_permission", R"({"dir":"data","mode":"493"})"), nullptr},
      {"negative mode", item("folder_permission", R"({"dir":"data","mode":-1})"), nullptr},
      {"fractional mode", item("folder_permission", R"({"dir":"data","mode":1.5})"), nullptr},
      {"mode beyond 32 bits", item("folder_permission", R"({"dir":"data","mode":4294967296})"), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto request = TaskRequest("[" + c.item + "]", "tx-2");
    auto errors = expectDone(request, "tx-2");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, "tx-2");
    // Where the JSON reader supplies the text, only the fixed suffix and a non-empty prefix are
    // checked.
    if (c.error) {
      EXPECT_EQ(errors[0].second, std::string(c.error) + " Detect built-in update failed");
    } else {
      EXPECT_TRUE(errors[0].second.ends_with(" Detect built-in update failed")) << errors[0].second;
      EXPECT_GT(errors[0].second.size(), std::string_view(" Detect built-in update failed").size());
    }
    // Each iteration sends a fresh request, and a failing item must leave both targets exactly as
    // SetUp made them.
    expectUnchanged();
  }
}

TEST_F(BuiltInUpdateTest, EmptyOrNullListChangesNothing) {
  // A JSON null decodes like an empty list: no items, no errors, the usual 200 answer.
  for (const char* input : {"[]", "null"}) {
    SCOPED_TRACE(input);
    auto request = TaskRequest(input, "tx-3");
    EXPECT_TRUE(expectDone(request, "tx-3").empty());
    expectUnchanged();
  }
}

TEST_F(BuiltInUpdateTest, UnreadableListFailsTheRequestAndAppliesNothing) {
  const std::string good = item("config_file", R"({"files":["app.conf"],"find":"1","replace":"2"})");
  struct Case {
    const char* name;
    protocol::Request request;
  };
  // Each case puts a valid config_file item first. Because the whole list is decoded before any
  // item runs, a bad later entry or bad Base64 params still keep that first edit from happening.
  Case cases[] = {
      {"task input missing", protocol::NewRequest()},
      {"not Base64", RawTaskRequest("W3t9XQ=!", "")},
      {"an object where a list is expected", TaskRequest(good, "")},
      {"params not Base64", TaskRequest(list({good, R"({"type":"config_file","params":"%%%"})"}), "")},
      {"a string where a byte value is expected", TaskRequest(list({good, R"({"type":"registry","params":["x"]})"}), "")},
      {"a number where a string is expected", TaskRequest(list({good, R"({"type":7,"params":"e30="})"}), "")},
      {"text after the list", TaskRequest(list({good}) + "x", "")},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.request.Headers.SetKeyValue("X-Request-Id", "tx-4");
    CapturedLog log;
    auto result = NewBuiltInUpdate(cfg, log.log()).Handle(c.request);
    ExpectErrorsResponse(result, "tx-4");
    // errorResponse logs at debug level only, so a failed read leaves no error line.
    EXPECT_TRUE(log.At("ERROR").empty());
    expectUnchanged();
  }
}

}  // namespace
}  // namespace handler
