#pragma once

// Decoding JSON into records (see fields.h for how a record declares members).
//
//   patching::InstallInputMessage message;
//   if (auto st = json::Decode(text, message, json::Trailing::WhitespaceOnly); !st) ...
//
// Rules:
// - Object keys are matched to members without regard to ASCII letter case; an
//   exact match is preferred. Keys without a member are ignored. A repeated key:
//   the last one wins.
// - The literal null leaves a member unchanged (also a whole record).
// - A value of the wrong JSON type, or out of the member's range, fails the
//   whole decoding with an error that names the JSON type, the key path and the
//   member type, e.g. `json: cannot read number 2147483648 into "threshold" (int32)`.
//   Integers accept only integer literals (no fraction, no exponent).
//   The target may be partly filled after an error.
// - Member types: std::string, bool, all integer types, double, util::Time (RFC
//   3339 text), json::Bytes (standard Base64 text, or an array of numbers 0 to
//   255), std::vector<T>, std::map<std::string, T>, std::optional<T> (filled
//   when the value is not null), records, and types with a member
//   `exception::Status ReadJson(const json::Value&)`.

#include <string_view>

#include "common/exception/error.h"
#include "common/runtime/json/bytes.h"
#include "common/runtime/json/fields.h"
#include "common/runtime/json/value.h"

namespace json {

template <class T>
exception::Status FromValue(const Value& value, T& target);

template <class T>
exception::Status Decode(std::string_view text, T& target, Trailing trailing);

// Decode for a text that is not needed afterwards (moved in), such as a whole
// request body: its memory is given back while it is read.
template <class T>
exception::Status DecodeSpending(std::string text, T& target, Trailing trailing);

}  // namespace json

#include "common/runtime/json/reader_impl.h"
