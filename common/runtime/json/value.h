#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/exception/error.h"

namespace json {

// A parsed JSON document. `raw` views the value's text exactly as written
// (quotes included), so the document text must outlive the Value.
struct Value {
  enum class Kind { Null, Bool, Number, String, Array, Object };

  Kind kind = Kind::Null;
  bool boolean = false;
  std::string text;                                    // String: decoded; Number: the literal
  std::string_view raw;                                // the value as written
  std::vector<Value> items;                            // Array
  std::vector<std::pair<std::string, Value>> members;  // Object, in document order

  // Out of line: `members` holds Value while Value is still incomplete, which
  // some standard libraries accept only when these are not defined inline.
  Value();
  Value(const Value&);
  Value(Value&&) noexcept;
  Value& operator=(const Value&);
  Value& operator=(Value&&) noexcept;
  ~Value();
};

// What may follow the first value.
enum class Trailing {
  Ignore,          // anything (the configuration file)
  WhitespaceOnly,  // only white space (task input)
};

// Parses one JSON value (RFC 8259) in linear time. Errors name the problem and
// the byte offset: "invalid character 'x' looking for beginning of value at
// offset 3", "unexpected end of JSON input".
exception::Result<Value> Parse(std::string_view text, Trailing trailing);

// The same for a text that is not needed once the value has been read: while
// a long string is copied out, the pages of its literal are given back (they
// read as zeros afterwards). The value views `text`, which must outlive it.
exception::Result<Value> ParseSpending(std::string& text, Trailing trailing);

}  // namespace json
