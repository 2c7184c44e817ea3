#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "common/exception/error.h"

namespace util {

// Lexical path operations on "/"-separated paths; none of them looks at the
// file system except Abs, which reads the working directory.

// The shortest path naming the same file by lexical rules alone: repeated
// separators become one, "." elements go, each ".." goes with the element
// before it (a ".." at the root is dropped, one at the start of a relative
// path is kept), a trailing separator goes. The empty path becomes ".".
// Symbolic links are not resolved, so "a/link/.." becomes "a" even when link
// points elsewhere.
std::string Clean(std::string_view path);

// Everything but the last element, cleaned: "a/b/c" -> "a/b", "/a" -> "/",
// "file" -> ".", "" -> ".".
std::string Dir(std::string_view path);

// The last element after trailing separators are dropped: "a/b/" -> "b",
// "/" -> "/", "" -> ".".
std::string Base(std::string_view path);

// The non-empty elements joined with "/" and cleaned; "" when every element is
// empty. Join({"dir", "../x"}) is "x".
std::string Join(std::initializer_list<std::string_view> elements);

template <class... Parts>
std::string Join(const Parts&... parts) {
  return Join({std::string_view(parts)...});
}

// An absolute, cleaned form of `path`: a relative path is joined to the
// current working directory. Fails only when the working directory cannot be
// read (for example when it was removed), with "getwd: " and the system's
// error text.
exception::Result<std::string> Abs(std::string_view path);

}  // namespace util
