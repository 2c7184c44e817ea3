/*
 * Parses one HTTP/1.x request head from a BufferedReader into a ParsedRequest. ReadRequest drives
 * the steps in order: HeadLines reads the request line and field lines against one byte budget,
 * parseRequestLine splits and checks the first line, addField collects each field under its
 * canonical name, and frameBody picks the body reader. frameBody may edit the collected fields
 * before they are copied into the request, and the framing checks see every field line because
 * they run only after the empty line. Each step stops at its first fault and returns that error
 * unchanged.
 */
#include "common/plugin/protocol/http/request_reader.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/plugin/protocol/http/body_reader.h"
#include "common/plugin/protocol/http/token.h"
#include "common/runtime/util/ascii.h"
#include "common/runtime/util/quote.h"

namespace http {

namespace {

using LineEnd = BufferedReader::LineEnd;
using FieldMap = protocol::Headers::Map;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The elements of a comma-separated list field, trimmed; empty elements kept
// so that callers can refuse them.
std::vector<std::string_view> listElements(const std::vector<std::string>& values) {
  std::vector<std::string_view> elements;
  for (std::string_view value : values) {
    for (;;) {
      std::size_t comma = value.find(',');
      elements.push_back(trimBlanks(value.substr(0, comma)));
      if (comma == std::string_view::npos) break;
      value.remove_prefix(comma + 1);
    }
  }
  return elements;
}

// Reads lines of the head, charging them to one budget.
class HeadLines {
 public:
  HeadLines(BufferedReader& in, std::size_t budget) : in_(in), budget_(budget) {}

  // The next line without its line end; "unexpected EOF" when the input ends
  // first.
  exception::Result<std::string> Next() {
    std::string line;
    // ReadLine lowers budget_ by what it takes, so the remaining budget carries over from one line
    // to the next.
    auto end = in_.ReadLine(line, &budget_);
    if (!end) return std::unexpected(std::move(end.error()));
    // Any byte or LF marks the head as begun; once begun, an end of input reports "unexpected EOF"
    // rather than "EOF".
    started_ = started_ || !line.empty() || *end == LineEnd::kLineFeed;
    // Tested before kEnd, so a line that is both over budget and cut off by the end is reported as
    // too large.
    if (*end == LineEnd::kTooLong) return exception::Fail("HTTP request header block too large");
    if (*end == LineEnd::kEnd) return exception::Fail(started_ ? "unexpected EOF" : "EOF");
    // Only one CR before the LF is dropped; a CR elsewhere stays in the line, and addField later
    // refuses it as a control byte.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }

  // The request line: empty lines before it are skipped, and an input that
  // ends before it is "EOF".
  exception::Result<std::string> First() {
    for (;;) {
      // Resetting for each skipped empty line means input made only of empty lines, such as
      // "\n\r\n", still ends as "EOF".
      started_ = false;
      auto line = Next();
      if (!line || !line->empty()) return line;
    }
  }

 private:
  BufferedReader& in_;
  std::size_t budget_;
  bool started_ = false;
};

exception::Status parseVersion(std::string_view version, ParsedRequest& request) {
  // Exactly "HTTP/" plus digit, dot, digit; "HTTP/1.10" and "http/1.1" are malformed, while
  // "HTTP/2.0" passes this check and is refused as unsupported below.
  bool wellFormed = version.size() == 8 && version.starts_with("HTTP/") && version[5] >= '0' && version[5] <= '9' &&
                    version[6] == '.' && version[7] >= '0' && version[7] <= '9';
  if (!wellFormed) return exception::Fail("malformed HTTP version " + util::Quote(version, util::kQuoteRequest));
  request.ProtoMajor = version[5] - '0';
  request.ProtoMinor = version[7] - '0';
  if (request.ProtoMajor != 1) {
    return exception::Fail("unsupported HTTP version " + util::Quote(version, util::kQuoteRequest));
  }
  return {};
}

exception::Status parseRequestLine(std::string_view line, ParsedRequest& request) {
  // The line splits at its first two spaces and the version is everything after the second, so
  // "GET  / HTTP/1.1" gives an empty target and the version "/ HTTP/1.1".
  std::size_t first = line.find(' ');
  std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
  if (second == std::string_view::npos) {
    return exception::Fail("malformed HTTP request " + util::Quote(line, util::kQuoteRequest));
  }
  std::string_view method = line.substr(0, first);
  std::string_view target = line.substr(first + 1, second - first - 1);
  std::string_view version = line.substr(second + 1);
  // Method, then version, then target are checked, so the first bad part in that order names the
  // error.
  if (!IsToken(method)) return exception::Fail("invalid method " + util::Quote(method, util::kQuoteRequest));
  if (auto ok = parseVersion(version, request); !ok) return ok;
  auto parsed = ParseRequestTarget(target);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  // Method, URI and target are stored only after every check passes; only the version numbers may
  // already be set on failure.
  request.Method = std::string(method);
  request.RequestURI = std::string(target);
  request.Target = std::move(*parsed);
  return {};
}

// Callers pass only non-empty lines, which makes front() valid here.
exception::Status addField(std::string_view line, FieldMap& fields) {
  if (isBlank(line.front())) {
    return exception::Fail("malformed HTTP header: folded or indented line " + util::Quote(line, util::kQuoteRequest));
  }
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) {
    return exception::Fail("missing colon in header line " + util::Quote(line, util::kQuoteRequest));
  }
  std::string_view name = line.substr(0, colon);
  // Blanks before the colon are refused rather than trimmed, so "Host : x" is not taken as a Host
  // field.
  if (!name.empty() && isBlank(name.back())) {
    return exception::Fail("whitespace before colon in header line " + util::Quote(line, util::kQuoteRequest));
  }
  if (!IsToken(name)) return exception::Fail("invalid header name " + util::Quote(name, util::kQuoteRequest));
  // Only the blanks around the value are trimmed; a tab inside it is kept, other bytes below 0x20
  // and DEL are refused, and bytes at or above 0x80 pass.
  std::string_view value = trimBlanks(line.substr(colon + 1));
  for (unsigned char c : value) {
    if ((c < ' ' && c != '\t') || c == 0x7f) {
      return exception::Fail("invalid header value for " + util::Quote(name, util::kQuoteRequest));
    }
  }
  // Repeated names, in any case, collect under one canonical key, with values kept in the order
  // received.
  fields[CanonicalHeaderKey(name)].emplace_back(value);
  return {};
}

// Each field line must hold one decimal number; repeated lines must agree.
exception::Result<std::uint64_t> contentLength(const std::vector<std::string>& values) {
  // Every map entry gets at least one value from addField, so front() is valid; all values, once
  // trimmed, must match the first.
  std::string_view text = trimBlanks(values.front());
  for (std::string_view other : values) {
    if (trimBlanks(other) != text) return exception::Fail("conflicting Content-Length values");
  }
  std::uint64_t length = 0;
  bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
  // from_chars fails on "99999999999999999999", which is out of range; the INT64_MAX cap also
  // refuses values that fit in 64 bits but not in a signed 64-bit integer.
  if (!digits || ec != std::errc() || end != text.data() + text.size() || length > static_cast<std::uint64_t>(INT64_MAX)) {
    return exception::Fail("invalid Content-Length " + util::Quote(text, util::kQuoteRequest));
  }
  return length;
}

// Chooses the body reader from the framing fields; a chunked request drops
// its Content-Length, which the chunked coding overrides.
exception::Status frameBody(const std::shared_ptr<BufferedReader>& in, FieldMap& fields, std::size_t maxBodyBytes,
                            ParsedRequest& request) {
  auto encoding = fields.find("Transfer-Encoding");
  if (encoding != fields.end()) {
    // HTTP/1.0 knows no transfer coding: its framing cannot be trusted.
    if (request.ProtoMinor == 0) return exception::Fail("Transfer-Encoding in an HTTP/1.0 request");
    // Elements are counted across all Transfer-Encoding lines, so "chunked" on two lines gives two
    // elements and is refused.
    std::vector<std::string_view> codings = listElements(encoding->second);
    if (codings.size() != 1 || !util::EqualFoldAscii(codings.front(), "chunked")) {
      std::string joined;
      // The error shows the values as received, joined with ", ", rather than the trimmed
      // elements.
      for (std::size_t i = 0; i < encoding->second.size(); ++i) joined.append(i ? ", " : "").append(encoding->second[i]);
      return exception::Fail("unsupported transfer encoding " + util::Quote(joined, util::kQuoteRequest));
    }
    fields.erase("Content-Length");
    request.Body = NewChunkedReader(in, maxBodyBytes);
    return {};
  }
  auto length = fields.find("Content-Length");
  if (length == fields.end()) return {};
  auto n = contentLength(length->second);
  if (!n) return std::unexpected(std::move(n.error()));
  if (*n > maxBodyBytes) return exception::Fail("request body too large: Content-Length " + std::to_string(*n));
  // Every value already matches the first, so keeping one turns repeated "2" lines into a single
  // "2".
  length->second.resize(1);
  // A length of 0 leaves Body null, the same as a request with no framing fields.
  if (*n > 0) request.Body = NewLengthReader(in, *n);
  return {};
}

}  // namespace

exception::Result<ParsedRequest> ReadRequest(const std::shared_ptr<BufferedReader>& in, std::size_t maxHeaderBytes) {
  HeadLines lines(*in, maxHeaderBytes);
  ParsedRequest request;
  auto requestLine = lines.First();
  if (!requestLine) return std::unexpected(std::move(requestLine.error()));
  if (auto ok = parseRequestLine(*requestLine, request); !ok) return std::unexpected(std::move(ok.error()));
  FieldMap fields;
  for (;;) {
    auto line = lines.Next();
    if (!line) return std::unexpected(std::move(line.error()));
    if (line->empty()) break;
    if (auto ok = addField(*line, fields); !ok) return std::unexpected(std::move(ok.error()));
  }
  // The check runs after all fields are read, so two Host lines fail even when they are equal.
  if (auto host = fields.find("Host"); host != fields.end() && host->second.size() > 1) {
    return exception::Fail("too many Host headers");
  }
  // The head budget is also passed as the body limit, so the same number bounds both.
  if (auto ok = frameBody(in, fields, maxHeaderBytes, request); !ok) return std::unexpected(std::move(ok.error()));
  // The fields are copied after frameBody, so a Content-Length dropped for a chunked body does not
  // reach the request.
  for (auto& [name, values] : fields) request.Headers.SetKeyValues(name, std::move(values));
  return request;
}

}  // namespace http
