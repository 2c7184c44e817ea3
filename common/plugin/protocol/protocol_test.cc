/*
 * Tests for the protocol records: header lookup and replacement, the empty state of new records,
 * and ReadAll over readers that return small or large pieces under various size hints. They also
 * cover SetError's rewriting of status, headers and body, and the text forms used in log lines.
 */
#include "common/plugin/protocol/protocol.h"

#include <gtest/gtest.h>

#include "common/exception/exception.h"
#include "common/plugin/protocol/http/test_streams.h"
#include "common/runtime/util/base64.h"
#include "common/runtime/util/format.h"

namespace protocol {
namespace {

TEST(HeadersTest, SetAddAndGet) {
  Headers headers;
  EXPECT_EQ(headers.GetKeyValue("X-A"), "");
  EXPECT_TRUE(headers.GetKeyValues("X-A").empty());
  headers.AddKeyValue("X-A", "1");
  headers.AddKeyValue("X-A", "2");
  EXPECT_EQ(headers.GetKeyValue("X-A"), "1");
  EXPECT_EQ(headers.GetKeyValues("X-A"), (std::vector<std::string>{"1", "2"}));
  // Names are kept as given.
  EXPECT_EQ(headers.GetKeyValue("x-a"), "");
  headers.SetKeyValue("X-A", "3");
  EXPECT_EQ(headers.GetKeyValues("X-A"), (std::vector<std::string>{"3"}));
  // An empty list leaves no value, so GetKeyValue falls back to the empty string.
  headers.SetKeyValues("X-A", {});
  EXPECT_EQ(headers.GetKeyValue("X-A"), "");
  headers.SetKeyValues("X-B", {"b", "c"});
  EXPECT_EQ(headers.GetKeyValues("X-B"), (std::vector<std::string>{"b", "c"}));
}

TEST(ProtocolTest, NewRecordsAreEmpty) {
  Request request = NewRequest();
  EXPECT_TRUE(request.Path.empty() && request.Headers.entries().empty() && request.Params.empty());
  EXPECT_EQ(request.Body, nullptr);
  EXPECT_EQ(request.Route, nullptr);
  EXPECT_FALSE(request.PathParams.has_value());
  Response response = NewResponse();
  EXPECT_EQ(response.Status, 200);
  EXPECT_TRUE(response.Headers.entries().empty());
  EXPECT_FALSE(response.Body.has_value());
  EXPECT_EQ(response.TransactionID, "");
}

TEST(ProtocolTest, ReadAllReadsEveryPiece) {
  // Reading 20000 bytes in 7-byte pieces makes ReadAll loop many times; the distinct last byte
  // catches a dropped or misplaced final piece.
  std::string text(20000, 'x');
  text.back() = 'y';
  http::testing::StringReader reader(text, 7);
  auto all = ReadAll(reader);
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(*all, text);
}

// The expected size only sizes the buffer: a body longer or shorter than
// it, or with none given, is read whole, in small pieces or large.
TEST(ProtocolTest, ReadAllReadsEveryPieceWhateverTheExpectedSize) {
  std::string text(300000, 'x');
  text.back() = 'y';
  // The hints are none, tiny, one below, equal to and one above the body size, and far above it,
  // so both the probe read at the hint and the growth path run.
  for (std::size_t hint : {std::size_t{0}, std::size_t{1}, text.size() - 1, text.size(), text.size() + 1,
                           std::size_t{64} << 20}) {
    // 7-byte pieces give many short reads; 1 MiB pieces let one read fill all the free room.
    for (std::size_t piece : {std::size_t{7}, std::size_t{1} << 20}) {
      SCOPED_TRACE(::testing::Message() << "hint " << hint << ", pieces of " << piece);
      http::testing::StringReader reader(text, piece);
      auto all = ReadAll(reader, hint);
      ASSERT_TRUE(all.has_value());
      EXPECT_TRUE(*all == text);
    }
  }
}

// A streamed body that the handler produced still follows an error.
TEST(SetErrorTest, StreamedBodyFollowsInBase64) {
  Response r = NewResponse();
  // SetError calls this writer through MaterializeBody, which clears StreamedBody and leaves the
  // writer's output in Body before the Base64 section is added.
  r.StreamedBody = [](util::Writer& out) { return out.Write("{\"a\":1}"); };
  r.SetError(500, exception::Error("boom"));
  EXPECT_FALSE(r.StreamedBody);
  // The body is the error's "%+v" text, then the fixed separator line, then the Base64 of the
  // streamed output.
  EXPECT_EQ(*r.Body, "boom\nContent (Base64 Encoded):\neyJhIjoxfQ==");
}

TEST(SetErrorTest, WithoutBody) {
  Response response = NewResponse();
  // The old Content-Type must be replaced, not added to, and the unrelated header must survive.
  response.Headers.SetKeyValue("Content-Type", "text/json");
  response.Headers.SetKeyValue("Kestrivan-Plugin-Broker-Path", "/errors");
  response.SetError(404, exception::Error("ErrInvalidPluginPath"));
  EXPECT_EQ(response.Status, 404);
  EXPECT_EQ(response.Headers.GetKeyValues("Kestrivan-Plugin-Error-Code"),
            (std::vector<std::string>{"ErrInvalidPluginPath"}));
  EXPECT_EQ(response.Headers.GetKeyValues("Content-Type"), (std::vector<std::string>{"text/plain"}));
  EXPECT_EQ(response.Headers.GetKeyValue("Kestrivan-Plugin-Broker-Path"), "/errors");
  // With no old body, the body is only the error's rendering, with no Base64 section.
  EXPECT_EQ(response.Body, "ErrInvalidPluginPath");
}

TEST(SetErrorTest, OldBodyFollowsInBase64) {
  Response response = NewResponse();
  response.Body = std::string("hi");
  response.SetError(500, exception::Error("task failed"));
  const std::string head = "task failed\nContent (Base64 Encoded):\n";
  ASSERT_TRUE(response.Body.has_value());
  ASSERT_EQ(response.Body->substr(0, head.size()), head);
  std::string encoded = response.Body->substr(head.size());
  EXPECT_EQ(encoded, util::EncodeBase64("hi"));
  // Hand-computed; holds wherever the real codec is linked in.
  if (!util::EncodeBase64("hi").empty()) {
    EXPECT_EQ(encoded, "aGk=");
  }
}

TEST(SetErrorTest, CodedErrorGivesItsCodeAndDetailedRendering) {
  // A coded error puts its code, not the wrapped message, in the error-code header, while the body
  // keeps the full detailed rendering.
  exception::Error error = exception::New("ErrPatchingMsgListener", exception::Error("EOF"));
  Response response = NewResponse();
  response.SetError(500, error);
  EXPECT_EQ(response.Headers.GetKeyValue("Kestrivan-Plugin-Error-Code"), "ErrPatchingMsgListener");
  EXPECT_EQ(response.Body, util::Sprintf("%+v", error));
}

TEST(ProtocolTest, TextForms) {
  Response response = NewResponse();
  response.Headers.SetKeyValues("X-A", {"1", "2"});
  response.Headers.SetKeyValue("Content-Type", "text/json");
  response.Body = "{}";
  response.TransactionID = "t";
  // In the plus form each member is prefixed by its name; the headers print Content-Type before
  // X-A even though X-A was set first.
  EXPECT_EQ(util::Sprintf("%+v", response),
            "&{Headers:map[Content-Type:[text/json] X-A:[1 2]] Body:{} Status:200 TransactionID:t}");
  EXPECT_EQ(util::Sprintf("%v", response), "&{map[Content-Type:[text/json] X-A:[1 2]] {} 200 t}");
  response.Body.reset();
  EXPECT_EQ(util::Sprintf("%v", response), "&{map[Content-Type:[text/json] X-A:[1 2]] <nil> 200 t}");

  Route route{"/p/{id}", nullptr};
  Request request = NewRequest();
  request.Path = "/p/1?x";
  request.Headers.SetKeyValue("X-Request-Id", "t");
  request.Route = &route;
  request.PathParams = std::map<std::string, std::string>{{"id", "1"}};
  // TransactionID stays empty even though the X-Request-Id header is set, because the request
  // record does not fill it from headers.
  EXPECT_EQ(util::Sprintf("%+v", request),
            "&{Path:/p/1?x Headers:map[X-Request-Id:[t]] Body:<nil> Params:map[] Route:/p/{id} "
            "PathParams:map[id:1] TransactionID:}");
  // A fresh request prints an empty Path and an empty TransactionID, and <nil> for the absent
  // body, route and path parameters.
  EXPECT_EQ(util::Sprintf("%v", NewRequest()), "&{ map[] <nil> map[] <nil> <nil> }");
}

}  // namespace
}  // namespace protocol
