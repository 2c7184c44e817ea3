/*
 * Checks the exact bytes that WriteResponse and SerializeResponse produce. Small bodies go through
 * SerializeResponse in one Write. A body of 1 MiB is above the separate-body size and takes two
 * Writes, head then body, so the tests count writes to tell the two paths apart. Further tests
 * cover streamed bodies, a body error after the head, statuses outside 100 to 999 on both paths,
 * and a failing writer, checking the bytes or the error each one gives.
 */
#include "common/plugin/protocol/http/response_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/plugin/protocol/http/test_streams.h"

namespace http {
namespace {

using namespace std::string_literals;

// Builds a response from NewResponse with the given status, headers stored by SetKeyValues, body
// and TransactionID. The empty default transaction gives the empty X-Request-Id line seen in most
// cases.
protocol::Response response(int status, std::vector<std::pair<std::string, std::vector<std::string>>> headers,
                            std::optional<std::string> body, std::string transaction = "") {
  protocol::Response r = protocol::NewResponse();
  r.Status = status;
  for (auto& [name, values] : headers) r.Headers.SetKeyValues(name, values);
  r.Body = std::move(body);
  r.TransactionID = std::move(transaction);
  return r;
}

struct BytesCase {
  const char* name;
  protocol::Response response;
  std::string bytes;
};

// In the sorting case, byte order puts uppercase names before lowercase ones. "X-Request-Ib" sorts
// before "X-Request-Id" and "X-Z" sorts after it, so X-Request-Id is written just before X-Z. In
// the line-break case the value is trimmed to "one\r\nInjected: yes", and its CR and LF each
// become a space, giving two spaces; "\r\n" alone trims to an empty value.
TEST(ResponseWriterTest, WritesTheExactBytes) {
  const BytesCase cases[] = {
      {"task result",
       response(200,
                {{"Content-Type", {"text/json"}},
                 {"Kestrivan-Plugin-Persist-Data", {"true"}},
                 {"Kestrivan-Plugin-Broker-Path", {"/patching_execution_result"}}},
                "{\"a\":1}", "tx-1"),
       "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/json\r\n"
       "Kestrivan-Plugin-Broker-Path: /patching_execution_result\r\nKestrivan-Plugin-Persist-Data: true\r\n"
       "X-Request-Id: tx-1\r\n\r\n{\"a\":1}"},
      {"404 and an empty transaction", response(404, {}, std::nullopt),
       "HTTP/1.1 404 Not Found\r\nConnection: close\r\nX-Request-Id: \r\n\r\n"},
      {"500", response(500, {{"Content-Type", {"text/plain"}}}, "ErrX"),
       "HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\nContent-Type: text/plain\r\n"
       "X-Request-Id: \r\n\r\nErrX"},
      {"code without a reason phrase", response(299, {}, ""),
       "HTTP/1.1 299 \r\nConnection: close\r\nX-Request-Id: \r\n\r\n"},
      {"TransactionID replaces a stored X-Request-Id",
       response(200, {{"X-Request-Id", {"old", "older"}}}, std::nullopt, "new"),
       "HTTP/1.1 200 OK\r\nConnection: close\r\nX-Request-Id: new\r\n\r\n"},
      {"empty TransactionID replaces a stored X-Request-Id too",
       response(200, {{"X-Request-Id", {"old"}}}, std::nullopt),
       "HTTP/1.1 200 OK\r\nConnection: close\r\nX-Request-Id: \r\n\r\n"},
      {"names in byte order, values in list order",
       response(200, {{"b", {"1"}}, {"X-Z", {"z"}}, {"A", {"2", "1"}}, {"Zz", {"x"}}, {"X-Request-Ib", {"y"}}},
                std::nullopt),
       "HTTP/1.1 200 OK\r\nConnection: close\r\nA: 2\r\nA: 1\r\nX-Request-Ib: y\r\nX-Request-Id: \r\n"
       "X-Z: z\r\nZz: x\r\nb: 1\r\n\r\n"},
      {"line breaks become spaces, ends trimmed",
       response(200, {{"X-A", {" \tone\r\nInjected: yes\n \r\n"}}, {"X-B", {"\r\n"}}}, std::nullopt),
       "HTTP/1.1 200 OK\r\nConnection: close\r\nX-A: one  Injected: yes\r\nX-B: \r\nX-Request-Id: \r\n\r\n"},
      {"names that are not tokens left out",
       response(200, {{"Bad Name", {"x"}}, {"", {"y"}}, {"Bad:Name", {"z"}}, {"Good", {"g"}}}, std::nullopt),
       "HTTP/1.1 200 OK\r\nConnection: close\r\nGood: g\r\nX-Request-Id: \r\n\r\n"},
      {"body bytes unchanged", response(200, {}, "a\r\n\0b"s),
       "HTTP/1.1 200 OK\r\nConnection: close\r\nX-Request-Id: \r\n\r\na\r\n\0b"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::StringWriter out;
    ASSERT_TRUE(WriteResponse(c.response, out).has_value());
    EXPECT_EQ(out.text, c.bytes);
    // Every body here is far below the separate-body size, so all the bytes come from
    // SerializeResponse in a single Write.
    EXPECT_EQ(out.writes, 1);
  }
}

// A large body (a script's whole output) is written after the head instead
// of being copied behind it; the bytes are the same.
TEST(ResponseWriterTest, LargeBodyFollowsTheHead) {
  // One MiB, above the separate-body size, so WriteResponse writes the head and the body apart.
  std::string body(std::size_t{1} << 20, 'x');
  body.front() = '{';
  body.back() = '}';
  auto r = response(200, {{"Content-Type", {"text/json"}}}, body, "tx-9");
  testing::StringWriter out;
  ASSERT_TRUE(WriteResponse(r, out).has_value());
  std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/json\r\nX-Request-Id: tx-9\r\n\r\n";
  // EXPECT_TRUE instead of EXPECT_EQ keeps a failure from printing both megabyte strings.
  EXPECT_TRUE(out.text == head + body);
  EXPECT_EQ(out.writes, 2);
  // SerializeResponse copies the body behind the head and must give the same bytes as the two
  // Writes.
  auto whole = SerializeResponse(r);
  ASSERT_TRUE(whole.has_value());
  EXPECT_TRUE(*whole == out.text);
}

// A streamed body reaches the wire byte for byte as the same body held as
// text, whatever the pieces it is written in.
TEST(ResponseWriterTest, StreamedBodyGivesTheSameBytes) {
  std::string body = "{\"stdout\":\"";
  while (body.size() < (std::size_t{1} << 20)) body += "y\\n\xef\xbf\xbd";
  body += "\"}";
  auto plain = response(200, {{"Content-Type", {"text/json"}}}, body, "tx-2");
  auto streamed = response(200, {{"Content-Type", {"text/json"}}}, std::nullopt, "tx-2");
  // Writes the body in 1000-byte pieces, the last one shorter. The lambda only reads its own copy
  // of body, so calling it again through SerializeResponse gives the same bytes.
  streamed.StreamedBody = [body](util::Writer& out) -> exception::Status {
    for (std::size_t at = 0; at < body.size(); at += 1000)
      if (auto st = out.Write(std::string_view(body).substr(at, 1000)); !st) return st;
    return {};
  };
  testing::StringWriter want, got;
  // The plain body takes the two-Write path; the streamed one writes the head and then each piece
  // as it comes.
  ASSERT_TRUE(WriteResponse(plain, want).has_value());
  ASSERT_TRUE(WriteResponse(streamed, got).has_value());
  EXPECT_TRUE(got.text == want.text);
  auto whole = SerializeResponse(streamed);
  ASSERT_TRUE(whole.has_value());
  EXPECT_TRUE(*whole == want.text);
}

TEST(ResponseWriterTest, StreamedBodyErrorIsReturnedAfterTheHead) {
  auto r = response(200, {}, std::nullopt);
  r.StreamedBody = [](util::Writer& out) -> exception::Status {
    if (auto st = out.Write("{\"partial\""); !st) return st;
    // The piece written before the failure stays in the output behind the head, and WriteResponse
    // returns the body's own error.
    return exception::Fail("write: broken pipe");
  };
  testing::StringWriter out;
  auto written = WriteResponse(r, out);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().message(), "write: broken pipe");
  EXPECT_EQ(out.text, "HTTP/1.1 200 OK\r\nConnection: close\r\nX-Request-Id: \r\n\r\n{\"partial\"");
}

TEST(ResponseWriterTest, StatusOutsideThreeDigitsWritesNothing) {
  for (const std::string& body : {std::string("body"), std::string(std::size_t{1} << 20, 'x')}) {
    // Each status fails checkStatus. That check runs before any Write on both paths: the single
    // Write of the short body and the head-then-body Writes of the 1 MiB body.
    for (int status : {0, 99, 1000, -200}) {
      SCOPED_TRACE(::testing::Message() << status << ", body of " << body.size());
      testing::StringWriter out;
      auto written = WriteResponse(response(status, {}, body), out);
      ASSERT_FALSE(written.has_value());
      EXPECT_THAT(written.error().message(), ::testing::HasSubstr("invalid response status"));
      EXPECT_EQ(out.writes, 0);
    }
  }
}

TEST(ResponseWriterTest, WriteErrorIsReturned) {
  // The writer's error must come back unchanged whether it hits the short body's single Write or
  // the 1 MiB body's head-then-body Writes.
  for (const std::string& body : {std::string("body"), std::string(std::size_t{1} << 20, 'x')}) {
    SCOPED_TRACE(body.size());
    testing::FailingWriter out;
    auto written = WriteResponse(response(200, {}, body), out);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().message(), "write: broken pipe");
  }
}

}  // namespace
}  // namespace http
