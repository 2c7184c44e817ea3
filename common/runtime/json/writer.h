#pragma once

// Encoding records as compact JSON (no white space), members in declaration
// order. A member flagged kOmitEmpty is left out when empty (empty text or
// list or map, zero, false, absent optional, zero time).
//
// Strings: '"' and '\\' escaped; control characters as \n \r \t or \u00XX;
// '<', '>', '&' as \u003c \u003e \u0026; U+2028 and U+2029 as \u2028 \u2029;
// every byte that is not part of valid UTF-8 becomes U+FFFD.
// util::Time: RFC 3339 text (util::FormatRFC3339). json::Bytes: standard Base64.
// std::optional / std::shared_ptr: null when absent. Types with a member
// `void WriteJson(std::string& out) const` write themselves.

#include <string>
#include <string_view>

#include "common/runtime/json/bytes.h"
#include "common/runtime/json/fields.h"

namespace json {

// Appends `s` as a JSON string literal, quotes included.
void AppendString(std::string& out, std::string_view s);

// Appends the escaped form of text[from, from + count), quotes left out, and
// returns the offset where it stopped: a character that starts inside the
// range is taken whole, so the stop may lie up to three bytes past it.
// Escaping a text piece after piece from 0 until the returned offset reaches
// its size gives the bytes that AppendString puts between the quotes.
std::size_t AppendStringPiece(std::string& out, std::string_view text, std::size_t from, std::size_t count);

template <class T>
void AppendJson(std::string& out, const T& value);

template <class T>
std::string Encode(const T& value) {
  std::string out;
  AppendJson(out, value);
  return out;
}

}  // namespace json

#include "common/runtime/json/writer_impl.h"
