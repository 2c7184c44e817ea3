/*
 * Tests ReadRequest against in-memory and pipe inputs. Each case goes through parse, which also
 * returns the BufferedReader so a test can read what the request left behind. describe flattens
 * the method, target, path, headers and body into one string, which lets each good case be checked
 * with a single comparison. Failure cases are split by where the error shows: while the head is
 * read, or only when Body is read.
 */
#include "common/plugin/protocol/http/request_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "common/plugin/protocol/http/test_streams.h"
#include "common/plugin/protocol/protocol.h"

namespace http {
namespace {

using ::testing::HasSubstr;
using namespace std::string_literals;
using testing::StringReader;

// Holds the reader beside the result so that bytes past the request can still be read from it
// after parsing.
struct Parsed {
  exception::Result<ParsedRequest> request;
  std::shared_ptr<BufferedReader> in;
};

Parsed parse(StringReader& source, std::size_t maxHeaderBytes = kMaxHeaderBytes) {
  // The default BufferedReader size is used; how the input is split into reads is set by the
  // StringReader.
  auto in = std::make_shared<BufferedReader>(source);
  auto request = ReadRequest(in, maxHeaderBytes);
  return {std::move(request), in};
}

exception::Result<std::string> readBody(ParsedRequest& request) {
  // No body reads as an empty string, so a caller needs request.Body itself to tell "no body" from
  // "empty body".
  if (!request.Body) return std::string();
  return protocol::ReadAll(*request.Body);
}

// Everything an observer of a parsed request sees, as one comparable text.
std::string describe(ParsedRequest& request) {
  // Target.String() shows the target as written back and Path the decoded form, so one line shows
  // both.
  std::string out = request.Method + " " + request.Target.String() + " path=" + request.Target.Path + "\n";
  for (const auto& [name, values] : request.Headers.entries()) {
    out += name + ":";
    for (const auto& value : values) out += " [" + value + "]";
    out += "\n";
  }
  // Reading the body here drains it, so describe can be called only once per request.
  auto body = readBody(request);
  // "body=" marks a request that has a body reader and "nobody=" one without; a failed read puts
  // its error text in place of the body.
  out += body ? (request.Body ? "body=" : "nobody=") + *body : "body error: " + body.error().message();
  return out;
}

struct MalformedCase {
  const char* name;
  std::string input;
  std::string error;  // a part of the error text
};

TEST(RequestReaderTest, MalformedRequestsFail) {
  // Each input breaks one rule; only a substring of the error is matched, so the quoted detail
  // after the prefix may change without breaking the case.
  const MalformedCase cases[] = {
      {"garbage", "hello\r\n\r\n", "malformed HTTP request"},
      {"truncated request line", "POST /patching/ins", "unexpected EOF"},
      {"request line without version", "GET /\r\n\r\n", "malformed HTTP request"},
      {"two spaces in request line", "GET  / HTTP/1.1\r\n\r\n", "malformed HTTP version"},
      {"space in target", "GET /a b HTTP/1.1\r\n\r\n", "malformed HTTP version"},
      {"malformed version", "GET / HTTP/1.x\r\n\r\n", "malformed HTTP version"},
      {"lower-case version", "GET / http/1.1\r\n\r\n", "malformed HTTP version"},
      {"version not 1.x", "GET / HTTP/2.0\r\n\r\n", "unsupported HTTP version"},
      {"method not a token", "G(T / HTTP/1.1\r\n\r\n", "invalid method"},
      {"asterisk target", "OPTIONS * HTTP/1.1\r\n\r\n", "malformed request target"},
      {"authority target", "CONNECT example.com:443 HTTP/1.1\r\n\r\n", "malformed request target"},
      {"relative target", "GET patching/install HTTP/1.1\r\n\r\n", "malformed request target"},
      {"other scheme", "GET ftp://host/x HTTP/1.1\r\n\r\n", "malformed request target"},
      {"URL without host", "GET http:///x HTTP/1.1\r\n\r\n", "malformed request target"},
      {"fragment in target", "GET /a#b HTTP/1.1\r\n\r\n", "malformed request target"},
      {"invalid escape", "GET /a%zz HTTP/1.1\r\n\r\n", "invalid URL escape \"%zz\""},
      {"short escape", "GET /a%4 HTTP/1.1\r\n\r\n", "invalid URL escape \"%4\""},
      {"header without colon", "GET / HTTP/1.1\r\nHost example\r\n\r\n", "missing colon"},
      {"whitespace before colon", "GET / HTTP/1.1\r\nHost : x\r\n\r\n", "whitespace before colon"},
      {"obs-fold", "GET / HTTP/1.1\r\nX-A: one\r\n two\r\n\r\n", "folded or indented"},
      {"indented first header", "GET / HTTP/1.1\r\n\tX-A: one\r\n\r\n", "folded or indented"},
      {"invalid header name", "GET / HTTP/1.1\r\nX(A): one\r\n\r\n", "invalid header name \"X(A)\""},
      {"empty header name", "GET / HTTP/1.1\r\n: one\r\n\r\n", "invalid header name"},
      {"control byte in value", "GET / HTTP/1.1\r\nX-A: o\0e\r\n\r\n"s, "invalid header value"},
      {"bare CR in value", "GET / HTTP/1.1\r\nX-A: o\re\r\n\r\n", "invalid header value"},
      {"never-ending header block", "GET / HTTP/1.1\r\nHost: x\r\n", "unexpected EOF"},
      {"header line cut by EOF", "GET / HTTP/1.1\r\nHost: x", "unexpected EOF"},
      {"conflicting Content-Length", "POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello!",
       "conflicting Content-Length"},
      {"Content-Length list", "POST / HTTP/1.1\r\nContent-Length: 5, 6\r\n\r\nhello!",
       "invalid Content-Length \"5, 6\""},
      {"signed Content-Length", "POST / HTTP/1.1\r\nContent-Length: +5\r\n\r\nhello", "invalid Content-Length"},
      {"hex Content-Length", "POST / HTTP/1.1\r\nContent-Length: 0x5\r\n\r\nhello", "invalid Content-Length"},
      {"empty Content-Length", "POST / HTTP/1.1\r\nContent-Length:\r\n\r\n", "invalid Content-Length"},
      {"huge Content-Length", "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n",
       "invalid Content-Length"},
      {"unsupported coding", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", "unsupported transfer encoding"},
      {"coding before chunked", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n",
       "unsupported transfer encoding \"gzip, chunked\""},
      {"chunked twice", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n",
       "unsupported transfer encoding"},
      {"transfer coding in HTTP/1.0", "POST / HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       "HTTP/1.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StringReader source(c.input);
    auto parsed = parse(source);
    ASSERT_FALSE(parsed.request.has_value());
    EXPECT_THAT(parsed.request.error().message(), HasSubstr(c.error));
  }
}

TEST(RequestReaderTest, InputEndingBeforeTheRequestIsEof) {
  // Empty lines before the request line are skipped, and input that ends before any request line
  // exists gives exactly "EOF", not "unexpected EOF".
  for (std::string input : {"", "\r\n", "\n\r\n"}) {
    SCOPED_TRACE(input);
    StringReader source(input);
    auto parsed = parse(source);
    ASSERT_FALSE(parsed.request.has_value());
    EXPECT_EQ(parsed.request.error().message(), "EOF");
  }
}

TEST(RequestReaderTest, HeaderBlockOverTheLimitFails) {
  // With a budget of 100 bytes, the 200-byte field line runs out of budget before its LF, so
  // ReadLine reports kTooLong.
  StringReader source("GET / HTTP/1.1\r\nX-Big: " + std::string(200, 'a') + "\r\n\r\n");
  auto parsed = parse(source, 100);
  ASSERT_FALSE(parsed.request.has_value());
  EXPECT_THAT(parsed.request.error().message(), HasSubstr("too large"));
}

struct BodyErrorCase {
  const char* name;
  std::string input;
  std::string error;
};

// These heads are sound; the fault shows only when the body is read.
TEST(RequestReaderTest, BodyFramingErrorsShowWhenTheBodyIsRead) {
  // Each head passes ReadRequest, so the faults here come from the length and chunked body
  // readers.
  const BodyErrorCase cases[] = {
      {"body shorter than Content-Length", "POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nhello", "unexpected EOF"},
      {"bad chunk size", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n",
       "invalid chunk size line \"zz\""},
      {"empty chunk size", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n\r\nhello\r\n0\r\n\r\n",
       "invalid chunk size"},
      {"chunk size overflow",
       "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n11112222333344445\r\nhello\r\n0\r\n\r\n",
       "chunk size too large"},
      {"chunk longer than its size", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nhello\r\n0\r\n\r\n",
       "malformed chunked encoding"},
      {"chunked body cut in data", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel", "unexpected EOF"},
      {"chunked body without last chunk", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n",
       "unexpected EOF"},
      {"chunked body cut in trailers", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nX-T: 1\r\n",
       "unexpected EOF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StringReader source(c.input);
    auto parsed = parse(source);
    ASSERT_TRUE(parsed.request.has_value()) << parsed.request.error().message();
    ASSERT_NE(parsed.request->Body, nullptr);
    auto body = readBody(*parsed.request);
    ASSERT_FALSE(body.has_value());
    EXPECT_THAT(body.error().message(), HasSubstr(c.error));
    // A failed body stays failed.
    char byte;
    // A second read after the failure must fail as well instead of going on from the broken place
    // in the stream.
    EXPECT_FALSE(parsed.request->Body->Read(std::span<char>(&byte, 1)).has_value());
  }
}

// What a standard HTTP/1.1 server refuses, and where the fault shows: in the
// head, or only when the body is read.
struct RefusalCase {
  const char* name;
  std::string input;
  bool inBody;
  std::string error;  // the whole error text
};

TEST(RequestReaderTest, RefusedAsAStandardReaderRefuses) {
  // A well-formed chunked head that the body cases extend with a broken body.
  const std::string chunked = "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
  const RefusalCase cases[] = {
      {"two Host lines", "GET / HTTP/1.1\r\nHost: a\r\nHost: a\r\n\r\n", false, "too many Host headers"},
      {"Content-Length list of equal numbers", "POST / HTTP/1.1\r\nContent-Length: 1, 1\r\n\r\nx", false,
       "invalid Content-Length \"1, 1\""},
      {"two different Content-Length lines", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nxy",
       false, "conflicting Content-Length values"},
      {"equal and listed Content-Length lines",
       "POST / HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 2, 2\r\n\r\nok", false,
       "conflicting Content-Length values"},
      {"Content-Length over the limit", "POST / HTTP/1.1\r\nContent-Length: 65\r\n\r\n", false,
       "request body too large: Content-Length 65"},
      {"chunk data followed by a bare LF", chunked + "3\r\nabc\n0\r\n\r\n", true,
       "malformed chunked encoding: chunk data not followed by CR LF"},
      {"chunk data followed by other bytes", chunked + "3\r\nabcxy0\r\n\r\n", true,
       "malformed chunked encoding: chunk data not followed by CR LF"},
      {"input ending after chunk data", chunked + "3\r\nabc\r", true, "unexpected EOF"},
      {"trailer line without a colon", chunked + "0\r\nX-T 1\r\n\r\n", true,
       "missing colon in trailer line \"X-T 1\""},
      {"input ending inside the trailer", chunked + "0\r\nX-T: 1\r\n", true, "unexpected EOF"},
      {"input ending inside a trailer line", chunked + "0\r\nX-T", true, "unexpected EOF"},
      {"input ending before the trailer", chunked + "0\r\n", true, "unexpected EOF"},
      {"chunked body over the limit", chunked + "20\r\n" + std::string(32, 'a') + "\r\n21\r\n", true,
       "request body too large"},
  };
  // 64 bytes is enough for each head above and small enough for the last two cases to cross it.
  constexpr std::size_t kLimit = 64;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StringReader source(c.input);
    auto parsed = parse(source, kLimit);
    // Head cases must fail in ReadRequest; body cases must parse and then fail on reading, each
    // with the exact error text.
    if (!c.inBody) {
      ASSERT_FALSE(parsed.request.has_value());
      EXPECT_EQ(parsed.request.error().message(), c.error);
      continue;
    }
    ASSERT_TRUE(parsed.request.has_value()) << parsed.request.error().message();
    auto body = readBody(*parsed.request);
    ASSERT_FALSE(body.has_value());
    EXPECT_EQ(body.error().message(), c.error);
  }
}

struct GoodCase {
  const char* name;
  std::string input;
  std::string expected;  // as describe() writes it
};

// Headers appear in describe in the order the header map gives them, and that is the order the
// expected strings list.
const GoodCase kGoodCases[] = {
    {"POST with Content-Length body",
     "POST /patching/install HTTP/1.1\r\nHost: plugin\r\nContent-Length: 5\r\n\r\nhello",
     "POST /patching/install path=/patching/install\nContent-Length: [5]\nHost: [plugin]\nbody=hello"},
    {"chunked body with extensions and trailers",
     "POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
     "5;name=value\r\nhello\r\n7 ; x\r\n, world\r\n0\r\nX-Trailer: t\r\n\r\n",
     "POST /p path=/p\nTransfer-Encoding: [chunked]\nbody=hello, world"},
    {"chunked wins over Content-Length",
     "POST /p HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: Chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n",
     "POST /p path=/p\nTransfer-Encoding: [Chunked]\nbody=ok"},
    {"bare LF line ends", "POST /p HTTP/1.1\nContent-Length: 2\nX-A: 1\n\nok",
     "POST /p path=/p\nContent-Length: [2]\nX-A: [1]\nbody=ok"},
    {"bare LF after chunk sizes and trailers", "POST /p HTTP/1.1\nTransfer-Encoding: chunked\n\n2\nok\r\n0\nX-T: 1\n\n",
     "POST /p path=/p\nTransfer-Encoding: [chunked]\nbody=ok"},
    {"names canonicalised",
     "GET / HTTP/1.1\r\nx-request-id: 42\r\nKESTRIVAN-PLUGIN-TASK-INPUT: e30=\r\ncontent-TYPE: a\r\n\r\n",
     "GET / path=/\nContent-Type: [a]\nKestrivan-Plugin-Task-Input: [e30=]\nX-Request-Id: [42]\nnobody="},
    {"repeated headers kept in order", "GET / HTTP/1.1\r\nX-A: 2\r\nx-a: 1\r\nX-B: b\r\nX-A: 3\r\n\r\n",
     "GET / path=/\nX-A: [2] [1] [3]\nX-B: [b]\nnobody="},
    {"values trimmed, inner blanks kept", "GET / HTTP/1.1\r\nX-A: \t one  two \t\r\nX-Empty:\r\n\r\n",
     "GET / path=/\nX-A: [one  two]\nX-Empty: []\nnobody="},
    {"repeated equal Content-Length kept once", "POST / HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nok",
     "POST / path=/\nContent-Length: [2]\nbody=ok"},
    {"zero Content-Length has no body", "POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n",
     "POST / path=/\nContent-Length: [0]\nnobody="},
    {"absolute URL", "POST http://localhost:8080/patching/install?a=b HTTP/1.1\r\n\r\n",
     "POST /patching/install?a=b path=/patching/install\nnobody="},
    {"absolute URL without path", "GET HTTPS://localhost HTTP/1.1\r\n\r\n", "GET / path=/\nnobody="},
    {"query string", "GET /patching/install?x=1&y=%41 HTTP/1.1\r\n\r\n",
     "GET /patching/install?x=1&y=%41 path=/patching/install\nnobody="},
    {"empty query kept", "GET /p? HTTP/1.1\r\n\r\n", "GET /p? path=/p\nnobody="},
    {"escapes decoded for matching, kept in the target", "GET /a%2Fb%20c HTTP/1.1\r\n\r\n",
     "GET /a%2Fb%20c path=/a/b c\nnobody="},
    {"unescaped bytes re-escaped in the target", "GET /caf\xc3\xa9\"x HTTP/1.1\r\n\r\n",
     "GET /caf%C3%A9%22x path=/caf\xc3\xa9\"x\nnobody="},
    {"leading empty lines skipped", "\r\n\r\nGET /p HTTP/1.0\r\n\r\n", "GET /p path=/p\nnobody="},
};

TEST(RequestReaderTest, GoodRequestsParse) {
  for (const auto& c : kGoodCases) {
    SCOPED_TRACE(c.name);
    StringReader source(c.input);
    auto parsed = parse(source);
    ASSERT_TRUE(parsed.request.has_value()) << parsed.request.error().message();
    EXPECT_EQ(describe(*parsed.request), c.expected);
  }
}

// The reader must not depend on how the input is cut into reads, and must
// leave what follows the request in the input.
TEST(RequestReaderTest, EveryReadSizeGivesTheSameRequest) {
  // The chunk-size lines carry extensions and "A" is hex for 10, so the body is "abc" followed by
  // the ten digits.
  const std::string request =
      "POST /patching/install?q=1 HTTP/1.1\r\nX-Request-Id: t-1\r\nTransfer-Encoding: chunked\r\n\r\n"
      "3;e=1\r\nabc\r\nA\r\n0123456789\r\n0\r\nX-T: 1\r\n\r\n";
  const std::string after = "NEXT";
  const std::string expected =
      "POST /patching/install?q=1 path=/patching/install\nTransfer-Encoding: [chunked]\nX-Request-Id: [t-1]\n"
      "body=abc0123456789";
  // Every size of read, from single bytes to the whole input in one read, is tried.
  for (std::size_t piece = 1; piece <= request.size() + after.size(); ++piece) {
    SCOPED_TRACE(piece);
    StringReader source(request + after, piece);
    auto parsed = parse(source);
    ASSERT_TRUE(parsed.request.has_value()) << parsed.request.error().message();
    EXPECT_EQ(describe(*parsed.request), expected);
    // One byte more than "NEXT" is asked for, so any extra byte coming back from the reader would
    // make the compare fail.
    std::string rest(after.size() + 1, '\0');
    auto n = parsed.in->Read(rest);
    ASSERT_TRUE(n.has_value());
    rest.resize(*n);
    // Bytes past the request may sit in the reader's buffer or still be in the source; together
    // they must be exactly "NEXT".
    EXPECT_EQ(rest + source.Rest(), after);
  }
}

TEST(RequestReaderTest, ReadsFromAPipeWhoseWriterPauses) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The writes split the request line, a header name and the body, and each is followed by a
  // pause, so the parser gets partial reads from the pipe.
  const std::string pieces[] = {"POST /p", "ath HTTP/1.1\r\nContent-Le", "ngth: 11\r\n", "\r\nhello", " world"};
  std::jthread writer([&] {
    util::FdWriter out(fds[1]);
    for (const auto& piece : pieces) {
      ASSERT_TRUE(out.Write(piece).has_value());
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Closing the write end lets the pipe reach its end once the body has been read.
    ASSERT_TRUE(out.Close().has_value());
  });
  util::FdReader source(fds[0]);
  auto in = std::make_shared<BufferedReader>(source);
  auto request = ReadRequest(in);
  ASSERT_TRUE(request.has_value()) << request.error().message();
  EXPECT_EQ(describe(*request), "POST /path path=/path\nContent-Length: [11]\nbody=hello world");
  // The writer is joined before the read end is closed, so no write can go to a closed pipe.
  writer.join();
  close(fds[0]);
}

TEST(RequestReaderTest, HugeHeaderValueParses) {
  // 50u << 20 is 52,428,800 bytes, well under the default head budget of 256 MiB.
  const std::size_t size = 50u << 20;
  std::string value(size, 'A');
  // Marking the first and last bytes shows whether the value was cut at either end.
  value[0] = 'B';
  value[size - 1] = 'Z';
  // The source hands over at most 64 KiB per read, so the value takes many reads of the buffer.
  StringReader source("POST /p HTTP/1.1\r\nKestrivan-Plugin-Task-Input: " + value + "\r\nX-After: 1\r\n\r\n", 1 << 16);
  // Clearing the test copy frees its memory before parsing makes a copy of its own.
  value.clear();
  auto parsed = parse(source);
  ASSERT_TRUE(parsed.request.has_value()) << parsed.request.error().message();
  const std::string& got = parsed.request->Headers.GetKeyValue("Kestrivan-Plugin-Task-Input");
  ASSERT_EQ(got.size(), size);
  EXPECT_EQ(got.front(), 'B');
  EXPECT_EQ(got.back(), 'Z');
  EXPECT_EQ(parsed.request->Headers.GetKeyValue("X-After"), "1");
}

}  // namespace
}  // namespace http
