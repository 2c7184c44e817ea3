#pragma once

#include <string>
#include <string_view>

#include "common/exception/error.h"

namespace http {

// A parsed request target.
struct RequestTarget {
  std::string Path;         // percent-decoded, for route matching; never empty
  std::string EscapedPath;  // the path as written back: as received when that is a valid encoding
  bool HasQuery = false;    // a "?" followed the path
  std::string RawQuery;     // the text after "?", as received

  // The target written back: the escaped path, then "?" and the query when
  // there was a "?".
  std::string String() const;
};

// Parses an origin-form target ("/path?query") or an absolute URL with the
// http or https scheme ("http://host/path?query", whose path alone is kept; an
// empty path is "/"). Any other form ("*", "host:port", a relative path), a
// control byte, a space or "#" anywhere, or an invalid %-escape in the path is
// an error.
exception::Result<RequestTarget> ParseRequestTarget(std::string_view target);

}  // namespace http
