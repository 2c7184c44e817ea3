/*
 * Parses an HTTP request target into a RequestTarget that holds the decoded path, a written-back
 * escaped path and the raw query. ParseRequestTarget accepts a path starting with "/" or an
 * absolute http or https URL with a non-empty authority, and drops the scheme and authority. The
 * raw path is first decoded by unescapePath and then passed, beside its decoded form, to
 * escapePath; String() joins the escaped path and query again.
 */
#include "common/plugin/protocol/http/request_target.h"

#include <optional>

#include "common/runtime/util/ascii.h"
#include "common/runtime/util/quote.h"

namespace http {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Bytes a path may hold unescaped when written back.
bool keptInPath(unsigned char c) {
  if (isAlnum(c)) return true;
  switch (c) {
    case '-': case '.': case '_': case '~': case '!': case '$': case '&': case '\'': case '(':
    case ')': case '*': case '+': case ',': case ';': case '=': case ':': case '@': case '/':
      return true;
    default:
      return false;
  }
}

exception::Result<std::string> unescapePath(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '%') {
      out.push_back(raw[i]);
      continue;
    }
    // A "%" too near the end gets -1 for its missing digits, so "%4" at the end of a target is
    // refused.
    int hi = i + 1 < raw.size() ? hexValue(raw[i + 1]) : -1;
    int lo = i + 2 < raw.size() ? hexValue(raw[i + 2]) : -1;
    if (hi < 0 || lo < 0) {
      // substr stops at the end of the text, so the error quotes only the bytes that exist, such
      // as "%4".
      return exception::Fail("invalid URL escape " + util::Quote(raw.substr(i, 3), util::kQuoteRequest));
    }
    // "%2F" gives 2 * 16 + 15 = 47, which is '/'; any byte value, a NUL included, can be decoded
    // this way.
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

// The received escaping is kept when it is already clean, so that "%2F" stays
// distinct from "/" in the written-back target.
std::string escapePath(std::string_view raw, std::string_view decoded) {
  bool clean = true;
  for (unsigned char c : raw) clean = clean && (keptInPath(c) || c == '%');
  // A raw path made only of kept bytes and '%' is returned as received; earlier decoding has
  // already checked each '%' escape.
  if (clean) return std::string(raw);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Only when some raw byte is not kept is the path rebuilt from the decoded bytes, and then a '/'
  // that came from "%2F" is written as a plain '/'.
  for (unsigned char c : decoded) {
    if (keptInPath(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}


// The path-and-query part of an absolute http(s) URL with a host (empty for
// "http://host"), or nothing when `target` is no such URL.
std::optional<std::string_view> afterAuthority(std::string_view target) {
  std::size_t schemeEnd;
  if (util::StartsWithFoldAscii(target, "http://")) schemeEnd = 7;
  else if (util::StartsWithFoldAscii(target, "https://")) schemeEnd = 8;
  else return std::nullopt;
  std::size_t authorityEnd = target.find_first_of("/?", schemeEnd);
  if (authorityEnd == std::string_view::npos) authorityEnd = target.size();
  if (authorityEnd == schemeEnd) return std::nullopt;
  return target.substr(authorityEnd);
}

}  // namespace

std::string RequestTarget::String() const {
  std::string out = EscapedPath;
  // HasQuery keeps "/p?" apart from "/p", since an empty RawQuery alone could not tell them apart.
  if (HasQuery) {
    out.push_back('?');
    out.append(RawQuery);
  }
  return out;
}

exception::Result<RequestTarget> ParseRequestTarget(std::string_view target) {
  for (unsigned char c : target) {
    // Bytes at or above 0x80 pass here and are escaped later; a fragment is refused.
    if (c <= ' ' || c == 0x7f || c == '#') {
      return exception::Fail("malformed request target " + util::Quote(target, util::kQuoteRequest));
    }
  }
  std::string_view pathAndQuery;
  // An empty target fails both this check and the URL check, so it is refused.
  if (!target.empty() && target.front() == '/') {
    pathAndQuery = target;
  } else {
    auto rest = afterAuthority(target);
    if (!rest) return exception::Fail("malformed request target " + util::Quote(target, util::kQuoteRequest));
    pathAndQuery = *rest;
  }
  RequestTarget parsed;
  std::size_t question = pathAndQuery.find('?');
  std::string_view rawPath = pathAndQuery.substr(0, question);
  if (question != std::string_view::npos) {
    parsed.HasQuery = true;
    parsed.RawQuery = std::string(pathAndQuery.substr(question + 1));
  }
  // "http://host" and "http://host?q" address the root.
  if (rawPath.empty()) rawPath = "/";
  auto path = unescapePath(rawPath);
  if (!path) return std::unexpected(std::move(path.error()));
  parsed.Path = std::move(*path);
  parsed.EscapedPath = escapePath(rawPath, parsed.Path);
  return parsed;
}

}  // namespace http
