/*
 * Runs the HTTP server from GetServer over in-memory streams and real pipes. It checks which
 * registered route, path and path variables a received request carries, and the EOF error on empty
 * input. It also covers a full round trip with a chunked body sent in pauses, bytes after one
 * request staying for the next, an input already buffered enough being read directly, a body
 * readable after the server is gone, and SetReqRespStream moving both reading and writing to the
 * new streams.
 */
#include "common/plugin/protocol/http/server_http.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "common/plugin/protocol/http/buffered_reader.h"
#include "common/plugin/protocol/http/test_streams.h"

namespace http {
namespace {

using testing::StringReader;
using testing::StringWriter;

protocol::HandleResult noHandler(protocol::Request&) { return {}; }

// installAgain_ repeats install_'s template, so the cases show that the first registered route
// wins.
class ServerHTTPTest : public ::testing::Test {
 protected:
  ServerHTTPTest()
      : install_{"/patching/install", noHandler},
        installAgain_{"/patching/install", noHandler},
        numbered_{"/jobs/{id:[0-9]+}", noHandler},
        named_{"/files/{name}", noHandler} {}

  std::vector<const protocol::Route*> routes() const { return {&install_, &installAgain_, &numbered_, &named_}; }

  protocol::Route install_, installAgain_, numbered_, named_;
};

TEST_F(ServerHTTPTest, ReceivedRequestCarriesItsRoute) {
  struct Case {
    std::string target;
    const protocol::Route* route;
    std::string path;
    std::map<std::string, std::string> params;
  };
  // The query stays in Path but takes no part in routing, and an absolute URL keeps only its path
  // and query. "%20" is decoded to a space for matching and for the variable, while Path keeps the
  // escape. "%2F" decodes to "/", which the one-segment variable cannot take, so no route matches.
  const Case cases[] = {
      {"/patching/install", &install_, "/patching/install", {}},
      {"/patching/install?a=1&b", &install_, "/patching/install?a=1&b", {}},
      {"http://localhost:9/patching/install?a=1", &install_, "/patching/install?a=1", {}},
      {"/patching/install/", nullptr, "/patching/install/", {}},
      {"/jobs/42", &numbered_, "/jobs/42", {{"id", "42"}}},
      {"/jobs/4x", nullptr, "/jobs/4x", {}},
      {"/files/a%20b", &named_, "/files/a%20b", {{"name", "a b"}}},
      {"/files/a%2Fb", nullptr, "/files/a%2Fb", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    StringReader in("POST " + c.target + " HTTP/1.1\r\nHost: plugin\r\n\r\n");
    StringWriter out;
    auto server = GetServer(in, out);
    server->RegisterRoutes(routes());
    auto request = server->ReceiveRequest();
    ASSERT_TRUE(request.has_value()) << request.error().message();
    const protocol::Request& r = **request;
    EXPECT_EQ(r.Path, c.path);
    EXPECT_EQ(r.Route, c.route);
    if (c.route) {
      ASSERT_TRUE(r.PathParams.has_value());
      EXPECT_EQ(*r.PathParams, c.params);
    } else {
      EXPECT_FALSE(r.PathParams.has_value());
    }
    // With neither Content-Length nor Transfer-Encoding the request has no body, and
    // ReceiveRequest sets neither Params nor TransactionID.
    EXPECT_EQ(r.Body, nullptr);
    EXPECT_TRUE(r.Params.empty());
    EXPECT_EQ(r.TransactionID, "");
  }
}

// Without RegisterRoutes the server has no Router, so Route stays null and PathParams stays unset.
TEST_F(ServerHTTPTest, WithoutRoutesNothingMatches) {
  StringReader in("GET /patching/install HTTP/1.1\r\n\r\n");
  StringWriter out;
  auto server = GetServer(in, out);
  auto request = server->ReceiveRequest();
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ((*request)->Route, nullptr);
  EXPECT_FALSE((*request)->PathParams.has_value());
}

TEST_F(ServerHTTPTest, EmptyInputFailsAndWritesNothing) {
  StringReader in("");
  StringWriter out;
  auto server = GetServer(in, out);
  server->RegisterRoutes(routes());
  auto request = server->ReceiveRequest();
  ASSERT_FALSE(request.has_value());
  EXPECT_EQ(request.error().message(), "EOF");
  // The read fails before any response exists, so the writer is never touched.
  EXPECT_EQ(out.writes, 0);
}

// One request and one response over real pipes, the agent's side writing in
// pieces with pauses between them.
TEST_F(ServerHTTPTest, RoundTripOverPipes) {
  int request[2], response[2];
  ASSERT_EQ(pipe(request), 0);
  ASSERT_EQ(pipe(response), 0);
  // The first piece splits the request line. The chunked body carries one 4-byte chunk, "e30=",
  // followed by the last chunk.
  const std::string pieces[] = {"POST /patching/ins", "tall HTTP/1.1\r\nx-request-id: t-9\r\n",
                                "Transfer-Encoding: chunked\r\n\r\n4\r\ne30=\r\n", "0\r\n\r\n"};
  std::jthread agent([&] {
    util::FdWriter out(request[1]);
    for (const auto& piece : pieces) {
      ASSERT_TRUE(out.Write(piece).has_value());
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Left open, as the agent may: the server must not wait for the end.
  });
  util::FdReader stdinReader(request[0]);
  util::FdWriter stdoutWriter(response[1]);
  auto server = GetServer(stdinReader, stdoutWriter);
  server->RegisterRoutes(routes());
  auto received = server->ReceiveRequest();
  ASSERT_TRUE(received.has_value()) << received.error().message();
  EXPECT_EQ((*received)->Route, &install_);
  // The header sent as x-request-id is found when asked for as X-Request-Id.
  EXPECT_EQ((*received)->Headers.GetKeyValue("X-Request-Id"), "t-9");
  auto body = protocol::ReadAll(*(*received)->Body);
  ASSERT_TRUE(body.has_value()) << body.error().message();
  EXPECT_EQ(*body, "e30=");
  // Joined only after the body is read, showing that the server finished the request while the
  // write end was still open.
  agent.join();

  protocol::Response answer = protocol::NewResponse();
  answer.Headers.SetKeyValue("Content-Type", "text/json");
  answer.Body = "{}";
  answer.TransactionID = "t-9";
  ASSERT_TRUE(server->SendResponse(answer).has_value());
  // Closing the server's write end lets ReadAll on the other end reach EOF.
  ASSERT_TRUE(stdoutWriter.Close().has_value());
  util::FdReader agentReader(response[0]);
  auto bytes = protocol::ReadAll(agentReader);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(*bytes, "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/json\r\nX-Request-Id: t-9\r\n\r\n{}");
  close(request[0]);
  close(request[1]);
  close(response[0]);
}

TEST_F(ServerHTTPTest, BytesAfterARequestStayForTheNextOne) {
  // Both requests sit in one stream. The buffered reader kept across calls holds the second one,
  // and a third read gets EOF.
  StringReader in("GET /a HTTP/1.1\r\n\r\nGET /b HTTP/1.1\r\n\r\n", 1000);
  StringWriter out;
  auto server = GetServer(in, out);
  for (const char* path : {"/a", "/b"}) {
    auto request = server->ReceiveRequest();
    ASSERT_TRUE(request.has_value()) << request.error().message();
    EXPECT_EQ((*request)->Path, path);
  }
  auto end = server->ReceiveRequest();
  ASSERT_FALSE(end.has_value());
  EXPECT_EQ(end.error().message(), "EOF");
}

TEST_F(ServerHTTPTest, AnInputBufferedEnoughIsUsedAsItIs) {
  StringReader source("GET /a HTTP/1.1\r\n\r\nrest");
  // Sized so the server uses it as it is; "rest", past the request, must still be readable from it
  // afterwards.
  BufferedReader buffered(source, 8192);
  StringWriter out;
  auto server = GetServer(buffered, out);
  ASSERT_TRUE(server->ReceiveRequest().has_value());
  std::string rest(16, '\0');
  auto n = buffered.Read(rest);
  ASSERT_TRUE(n.has_value());
  EXPECT_EQ(rest.substr(0, *n), "rest");
}

TEST_F(ServerHTTPTest, BodyOutlivesTheServer) {
  StringReader in("POST /a HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello");
  StringWriter out;
  auto server = GetServer(in, out);
  auto request = server->ReceiveRequest();
  ASSERT_TRUE(request.has_value());
  // The request body must still yield its five bytes after the server that read it is destroyed.
  server.reset();
  auto body = protocol::ReadAll(*(*request)->Body);
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(*body, "hello");
}

TEST_F(ServerHTTPTest, SetReqRespStreamReplacesBothStreams) {
  StringReader first("");
  StringWriter firstOut;
  auto server = ServerHTTPFactory{}.GetServer(first, firstOut);
  StringReader second("GET /patching/install HTTP/1.1\r\n\r\n");
  StringWriter secondOut;
  // Set before any read, so the server never touches the first streams. An empty TransactionID
  // still writes an empty X-Request-Id line.
  server->SetReqRespStream(second, secondOut);
  server->RegisterRoutes(routes());
  auto request = server->ReceiveRequest();
  ASSERT_TRUE(request.has_value()) << request.error().message();
  EXPECT_EQ((*request)->Route, &install_);
  protocol::Response answer = protocol::NewResponse();
  ASSERT_TRUE(server->SendResponse(answer).has_value());
  EXPECT_EQ(firstOut.writes, 0);
  EXPECT_EQ(secondOut.text, "HTTP/1.1 200 OK\r\nConnection: close\r\nX-Request-Id: \r\n\r\n");
}

}  // namespace
}  // namespace http
