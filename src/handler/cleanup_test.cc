/*
 * Drives CleanUpDownloadFolder::Handle in a scratch working directory and checks what is left on
 * disk. Accepted names must remove the named tree whatever it holds, also when it is a plain file,
 * a link or missing. Refused names and unreadable inputs must return an error response and leave
 * every prepared file in place. expectDone also checks that the answer leaves out the request's
 * identifier, which only the last debug line uses.
 */
#include "src/handler/cleanup.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "src/handler/task_test_support.h"

namespace handler {
namespace {

using testing::CapturedLog;
using testing::ExpectErrorsResponse;
using testing::RawTaskRequest;
using testing::ReadText;
using testing::TaskRequest;
using testing::WriteText;

using Line = std::pair<std::string, std::string>;

// lstat looks at the name itself, so a symbolic link counts as existing even when its target is
// elsewhere.
bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

std::string cleanUpInput(std::string_view folderJson) {
  return R"({"downloadFolderPath":)" + std::string(folderJson) + "}";
}

class CleanUpTest : public testing::InWorkDir {
 protected:
  protocol::HandleResult handle(protocol::Request& request) { return NewCleanUp(log.log()).Handle(request); }

  void expectDone(const protocol::HandleResult& result, std::string_view requestID) {
    ASSERT_FALSE(result.error) << result.error->message();
    ASSERT_TRUE(result.response);
    EXPECT_EQ(result.response->Status, 200);
    EXPECT_EQ(result.response->Body, "CLEANUP");
    // The task answers without the request's transaction identifier.
    EXPECT_EQ(result.response->Headers.entries(), (protocol::Headers::Map{{"Content-Type", {"text/json"}}}));
    EXPECT_EQ(result.response->TransactionID, "");
    auto debug = log.At("DEBUG");
    ASSERT_FALSE(debug.empty());
    EXPECT_EQ(debug.front(), (Line{"", "Received clean up call"}));
    // The request identifier appears only on the closing debug line, which shows that the removal
    // path ran to its end.
    EXPECT_EQ(debug.back(), (Line{std::string(requestID), "Send response after clean up"}));
  }

  void expectRefused(const protocol::HandleResult& result, std::string_view error) {
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->message(), error);
    ExpectErrorsResponse(result, "");
  }

  CapturedLog log;
};

TEST_F(CleanUpTest, RemovesTheNamedTree) {
  // Nested folders, an executable and a read-only file (0400) make sure the removal does not
  // depend on modes; Kept is a sibling that must survive.
  ASSERT_EQ(::mkdir("Downloads", 0755), 0);
  ASSERT_EQ(::mkdir("Downloads/patch", 0755), 0);
  ASSERT_EQ(::mkdir("Downloads/patch/empty", 0700), 0);
  WriteText("Downloads/patch/setup.sh", "echo\n", 0755);
  WriteText("Downloads/readme", "x", 0400);
  WriteText("Kept", "x");

  auto request = TaskRequest(cleanUpInput(R"("Downloads")"), "tx-1");
  expectDone(handle(request), "tx-1");
  EXPECT_FALSE(exists("Downloads"));
  EXPECT_TRUE(exists("Kept"));
}

TEST_F(CleanUpTest, MissingNameOrPlainFileIsNoError) {
  WriteText("Archive", "data");
  // Both names pass validation. The missing one shows that removal of nothing succeeds, and the
  // plain file shows that no folder type check is made.
  for (const char* name : {"Missing", "Archive"}) {
    SCOPED_TRACE(name);
    auto request = TaskRequest(cleanUpInput("\"" + std::string(name) + "\""), "tx-2");
    expectDone(handle(request), "tx-2");
    EXPECT_FALSE(exists(name));
  }
}

TEST_F(CleanUpTest, RemovesALinkButNotWhatItPointsTo) {
  testsupport::TempDir outsideDir("cleanup-outside");
  const std::string& outside = outsideDir.path();
  WriteText(outside + "/precious", "keep me");
  // The link's target lies outside the working directory, so the check on precious shows that
  // removal does not follow the link.
  ASSERT_EQ(::symlink(outside.c_str(), "Downloads"), 0);

  auto request = TaskRequest(cleanUpInput(R"("Downloads")"), "tx-3");
  expectDone(handle(request), "tx-3");
  EXPECT_FALSE(exists("Downloads"));
  EXPECT_EQ(ReadText(outside + "/precious"), "keep me");
}

TEST_F(CleanUpTest, RefusesNamesThatAreNotPlainLetters) {
  ASSERT_EQ(::mkdir("Victim", 0755), 0);
  WriteText("Victim/file", "x");
  // Real folders are made under each refused name. If a name were accepted, there would be
  // something to delete, and the later existence checks would catch it.
  for (const char* name : {"a.b", "ab1", "a_b", "a-b", "a b", " ", "Victim\n", "\xC3\xA9t\xC3\xA9", "\xCE\xB1",
                           "\xEF\xBC\xA1"})
    ASSERT_EQ(::mkdir(name, 0755), 0) << name;
  ASSERT_EQ(::mkdir("Victim/Sub", 0755), 0);

  struct Case {
    const char* name;
    std::string json;  // the JSON value of downloadFolderPath
    const char* error;
  };
  const Case cases[] = {
      {"separator", R"("Victim/Sub")", "invalid folder path"},
      {"parent folder", R"("..")", "invalid folder path"},
      {"current folder", R"(".")", "invalid folder path"},
      {"absolute path", "\"" + dir() + "/Victim\"", "invalid folder path"},
      {"leading slash", R"("/Victim")", "invalid folder path"},
      {"dot", R"("a.b")", "invalid folder path"},
      {"digit", R"("ab1")", "invalid folder path"},
      {"underscore", R"("a_b")", "invalid folder path"},
      {"hyphen", R"("a-b")", "invalid folder path"},
      {"inner blank", R"("a b")", "invalid folder path"},
      {"only a blank", R"(" ")", "invalid folder path"},
      {"trailing line feed", R"("Victim\n")", "invalid folder path"},
      {"NUL inside", R"("Vic\u0000tim")", "invalid folder path"},
      {"accented letters", "\"\xC3\xA9t\xC3\xA9\"", "invalid folder path"},
      {"greek letter", "\"\xCE\xB1\"", "invalid folder path"},
      {"fullwidth letter", "\"\xEF\xBC\xA1\"", "invalid folder path"},
      {"empty", R"("")", "folder path is blank"},
      {"absent", "", "folder path is blank"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty json field means the member is left out entirely, sending "{}", which reads as an
    // empty name and so as blank.
    auto request = TaskRequest(c.json.empty() ? "{}" : cleanUpInput(c.json), "tx-4");
    expectRefused(handle(request), c.error);
  }
  // Nothing named by any refused case may be gone, including the folder reached through the
  // separator case.
  for (const char* name : {"Victim/file", "Victim/Sub", "a.b", "ab1", "a_b", "a-b", "a b", " ", "Victim\n",
                           "\xC3\xA9t\xC3\xA9", "\xCE\xB1", "\xEF\xBC\xA1"})
    EXPECT_TRUE(exists(name)) << name;
}

TEST_F(CleanUpTest, UnreadableTaskInputRemovesNothing) {
  ASSERT_EQ(::mkdir("Downloads", 0755), 0);
  struct Case {
    const char* name;
    protocol::Request request;
  };
  // Each case fails before validation: no task input, text the Base64 decoder rejects, and a list
  // where a string is expected.
  Case cases[] = {
      {"missing", protocol::NewRequest()},
      {"not Base64", RawTaskRequest("eyJkb3dubG9hZEZvbGRlclBhdGgiOiJEb3dubG9hZHMifQ", "")},
      {"wrong member type", TaskRequest(R"({"downloadFolderPath":["Downloads"]})", "")},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.request.Headers.SetKeyValue("X-Request-Id", "tx-5");
    auto result = handle(c.request);
    ASSERT_TRUE(result.error);
    // The error text comes from the reader or decoder, so the test checks the error response's
    // form and compares the text only with itself.
    expectRefused(result, result.error->message());
    EXPECT_TRUE(exists("Downloads"));
  }
}

}  // namespace
}  // namespace handler
