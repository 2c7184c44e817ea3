/*
 * Tests the assessment handler with a captured log and a fixed clock, checking the status, body,
 * headers and log lines of each answer. The fixture wires a real Winget strategy over a
 * configuration holding only the broker path, so the plain Winget request takes its no-data path.
 * FixedStrategy replaces it where a test needs an error or a record. Failure bodies come from
 * failureRecord, which fixes every member but the user and the trailing error member.
 */
#include "src/handler/assessment.h"

#include <gtest/gtest.h>

#include <memory>

#include "src/handler/task_test_support.h"
#include "src/pkg/assessment/winget_assessment.h"

namespace handler {
namespace {

using testing::CapturedLog;
using testing::ExpectErrorsResponse;
using testing::RawTaskRequest;
using testing::TaskRequest;

// Set as AgentPath.Assessment in the fixture and expected back as the broker path header.
constexpr char kBroker[] = "/patching_assessment_result";
// 09:08:09.010203 at +02:00 is 07:08:09.010203 UTC.
constexpr util::Time kLocalReading{1714979289, 10203000, 7200};
// The UTC text of kLocalReading; the writer keeps six fraction digits because 10203000 ns ends in
// three zeros.
constexpr char kStamp[] = "2024-05-06T07:08:09.010203Z";

// Fixes packageManager to Winget and status to FAIL; errorMember goes before the closing brace and
// is empty when the error key is omitted.
std::string failureRecord(std::string_view user, std::string_view errorMember) {
  std::string json = R"({"packageManager":"Winget","currentLoggedInUser":")" + std::string(user) +
                     R"(","timestampUTC":")" + kStamp +
                     R"(","applicationsData":"","isDataUpdated":false,"osArch":"","status":"FAIL")";
  return json + std::string(errorMember) + "}";
}

protocol::Headers::Map resultHeaders(std::string_view requestID) {
  protocol::Headers::Map headers{{"Content-Type", {"text/json"}},
                                 {"Kestrivan-Plugin-Broker-Path", {kBroker}},
                                 {"Kestrivan-Plugin-Persist-Data", {"true"}}};
  // The request ID header is expected only when the request carried one.
  if (!requestID.empty()) headers["X-Request-Id"] = {std::string(requestID)};
  return headers;
}

// A strategy with a fixed answer, for the paths Winget never takes.
struct FixedStrategy final : assessment::Strategy {
  // Returned on every call; tests fill it as {result, user, error}.
  assessment::InstalledPackages answer;
  assessment::InstalledPackages GetInstalledPackages(std::string_view, const util::Time&) override { return answer; }
};

class AssessmentTest : public ::testing::Test {
 protected:
  AssessmentTest() {
    auto config = std::make_shared<config::PatchingPluginConfig>();
    config->AgentPath.Assessment = kBroker;
    cfg = config;
    handler.cfg = cfg;
    handler.logger = &log.log();
    // Built directly, not through NewAssessment, over the fixture's config and log.
    handler.assessment = std::make_shared<assessment::WingetAssessment>(cfg, log.log());
    // A local, non-UTC reading: the expected stamps hold only because Handle converts it with
    // UTC().
    handler.currentTime = [] { return kLocalReading; };
  }

  // Declared before handler, which holds a pointer to its log, so it is built first and destroyed
  // last.
  CapturedLog log;
  config::ConfigRef cfg;
  Assessment handler;
};

TEST_F(AssessmentTest, WingetAnswersNoContentWithNull) {
  auto request = TaskRequest(R"({"packageManager":"Winget"})", "tx-1");
  auto result = handler.Handle(request);

  ASSERT_FALSE(result.error) << result.error->message();
  ASSERT_TRUE(result.response);
  // No data from Winget gives 204 with body "null", still sent to the assessment broker path.
  EXPECT_EQ(result.response->Status, 204);
  EXPECT_EQ(result.response->Body, "null");
  EXPECT_EQ(result.response->Headers.entries(), resultHeaders("tx-1"));
  EXPECT_EQ(result.response->TransactionID, "tx-1");
  using Line = std::pair<std::string, std::string>;
  EXPECT_EQ(log.At("INFO"), (std::vector<Line>{{"tx-1", "Received assessment call"},
                                               {"tx-1", "getting all the application installed : No data expected"},
                                               {"tx-1", "Received application data from assessment"}}));
  EXPECT_TRUE(log.At("ERROR").empty());
}

TEST_F(AssessmentTest, RefusedInputIsAnsweredWithFailureRecord) {
  struct Case {
    const char* name;
    const char* input;
    const char* error;
  };
  const Case cases[] = {
      {"lower case", R"({"packageManager":"winget"})", "source not supported"},
      {"upper case", R"({"packageManager":"WINGET"})", "source not supported"},
      {"padded", R"({"packageManager":" Winget"})", "source not supported"},
      {"other manager", R"({"packageManager":"Zypper"})", "source not supported"},
      {"apt in lower case", R"({"packageManager":"apt"})", "source not supported"},
      {"dnf in upper case", R"({"packageManager":"DNF"})", "source not supported"},
      {"yum in lower case", R"({"packageManager":"yum"})", "source not supported"},
      {"absent", R"({})", "source is blank"},
      {"empty", R"({"packageManager":""})", "source is blank"},
      {"null input", "null", "source is blank"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh log per case keeps each case's error count its own.
    CapturedLog caseLog;
    handler.logger = &caseLog.log();
    auto request = TaskRequest(c.input, "tx-2");
    auto result = handler.Handle(request);

    ASSERT_FALSE(result.error) << result.error->message();
    EXPECT_EQ(result.response->Status, 200);
    EXPECT_EQ(result.response->Body, failureRecord("", std::string(R"(,"error":")") + c.error + "\""));
    EXPECT_EQ(result.response->Headers.entries(), resultHeaders("tx-2"));
    auto errors = caseLog.At("ERROR");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, "tx-2");
    // Only the start of the logged record is checked.
    EXPECT_TRUE(errors[0].second.starts_with("500 error during assessment, error {packageManager:Winget "))
        << errors[0].second;
    // Validation fails before the strategy runs, so only the first info line appears.
    EXPECT_EQ(caseLog.At("INFO"), (std::vector<std::pair<std::string, std::string>>{
                                      {"tx-2", "Received assessment call"}}));
  }
}

TEST_F(AssessmentTest, UnreadableTaskInputIsAnsweredWithFailureRecord) {
  struct Case {
    const char* name;
    protocol::Request request;
  };
  // Every unreadable form still yields 200 and a failure record. The exact reader text is checked
  // only for the missing case, in the next test.
  Case cases[] = {
      {"missing", protocol::NewRequest()},
      {"not base64", RawTaskRequest("not base64!", "")},
      {"not json", TaskRequest("packageManager=Winget", "")},
      {"wrong member type", TaskRequest(R"({"packageManager":7})", "")},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    CapturedLog caseLog;
    handler.logger = &caseLog.log();
    // Set on the request itself because the missing case is built without TaskRequest.
    c.request.Headers.SetKeyValue("X-Request-Id", "tx-3");
    auto result = handler.Handle(c.request);

    ASSERT_FALSE(result.error) << result.error->message();
    EXPECT_EQ(result.response->Status, 200);
    EXPECT_EQ(result.response->Headers.entries(), resultHeaders("tx-3"));
    const std::string& body = *result.response->Body;
    std::string head = failureRecord("", R"(,"error":")");
    // head now ends at the opening quote of the error text. A size above head plus 2 means at
    // least one character comes before the closing "}".
    head.pop_back();  // the closing brace
    ASSERT_TRUE(body.starts_with(head)) << body;
    EXPECT_GT(body.size(), head.size() + 2) << "the error member must carry the reader's text";
    EXPECT_TRUE(body.ends_with("\"}")) << body;
    // Reading fails before the first info line is logged.
    EXPECT_TRUE(caseLog.At("INFO").empty()) << "nothing was received";
    EXPECT_EQ(caseLog.At("ERROR").size(), 1u);
  }
}

TEST_F(AssessmentTest, MissingTaskInputReportsTheReadersText) {
  auto request = protocol::NewRequest();
  request.Headers.SetKeyValue("X-Request-Id", "tx-4");
  auto result = handler.Handle(request);
  ASSERT_FALSE(result.error);
  EXPECT_EQ(result.response->Body, failureRecord("", R"(,"error":"taskInput is blank")"));
  EXPECT_EQ(result.response->TransactionID, "tx-4");
}

TEST_F(AssessmentTest, StrategyErrorKeepsItsUserAndOmitsBlankErrorText) {
  struct Case {
    const char* name;
    const char* errorText;
    std::string errorMember;
  };
  const Case cases[] = {
      {"blank after trimming", " \t\n\xC2\xA0\xE3\x80\x80", ""},
      {"trimmed", "\n  scan failed \r\n", R"(,"error":"scan failed")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto strategy = std::make_shared<FixedStrategy>();
    // The user survives the error into the record, and the requested Winget names it.
    strategy->answer = {std::nullopt, "alice", exception::Error(c.errorText)};
    handler.assessment = strategy;
    auto request = TaskRequest(R"({"packageManager":"Winget"})", "tx-5");
    auto result = handler.Handle(request);

    ASSERT_FALSE(result.error);
    EXPECT_EQ(result.response->Status, 200);
    EXPECT_EQ(result.response->Body, failureRecord("alice", c.errorMember));
  }
}

TEST_F(AssessmentTest, RecordFromStrategyIsSentWithStatus200) {
  auto strategy = std::make_shared<FixedStrategy>();
  entity::AssessmentResponseMessage record;
  record.PackageManager = "Winget";
  record.TimestampUTC = kLocalReading.UTC();
  record.ApplicationsData = "a<b";
  record.IsDataUpdated = true;
  strategy->answer = {record, "", std::nullopt};
  handler.assessment = strategy;
  auto request = TaskRequest(R"({"packageManager":"Winget"})", "tx-6");
  auto result = handler.Handle(request);

  ASSERT_FALSE(result.error);
  EXPECT_EQ(result.response->Status, 200);
  // Error is empty, so its key is absent, while the empty user, osArch and status are still
  // written.
  EXPECT_EQ(result.response->Body, std::string(R"({"packageManager":"Winget","currentLoggedInUser":"","timestampUTC":")") +
                                       kStamp +
                                       R"(","applicationsData":"a\u003cb","isDataUpdated":true,"osArch":"","status":""})");
  EXPECT_EQ(result.response->Headers.entries(), resultHeaders("tx-6"));
}

TEST_F(AssessmentTest, RecordThatCannotBeEncodedGoesToTheErrorPath) {
  // A clock past year 9999 cannot be written as RFC 3339.
  handler.currentTime = [] { return util::Time{253402300800, 0, 0}; };
  // Lower-case apt fails validation, so the failure record carries the unwritable time. The two
  // ERROR lines are that record and then the error response.
  auto request = TaskRequest(R"({"packageManager":"apt"})", "tx-7");
  auto result = handler.Handle(request);

  ExpectErrorsResponse(result, "tx-7");
  auto errors = log.At("ERROR");
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_TRUE(errors[1].second.starts_with("500 Create error response: ")) << errors[1].second;
}

}  // namespace
}  // namespace handler
