/*
 * AppendJson chooses how to write a value at compile time, testing the value's type against a
 * fixed order of cases. The order is a WriteJson member first, then bool, text, signed and
 * unsigned integers, floating point, util::Time, Bytes, nullable holders, vectors, text-keyed
 * maps, and last the types the Record concept accepts. Nullables, vectors and maps recurse into
 * AppendJson for what they hold. Records go through AppendRecord, which walks the type's
 * kJsonFields tuple and lets AppendMember write each key and value, skipping members that IsEmpty
 * calls empty when kOmitEmpty is set. Every function appends to the one caller-owned string, so
 * nested values are written in place.
 */
#pragma once

// Template half of writer.h; the type-independent work is in writer.cc.

#include <concepts>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "common/runtime/util/time_text.h"
#include "common/runtime/util/type_traits.h"

namespace json {

namespace writer_internal {

void AppendSigned(std::string& out, long long value);
void AppendUnsigned(std::string& out, unsigned long long value);
// Shortest text that reads back as the same double; null for NaN and the
// infinities, which JSON cannot carry.
void AppendDouble(std::string& out, double value);
void AppendTime(std::string& out, const util::Time& value);
void AppendBytes(std::string& out, const Bytes& value);

using util::IsMap;
using util::IsVector;
// The optional, shared_ptr and unique_ptr holders are tested by conversion to bool and
// dereferenced when set. They write null when empty and count as empty for kOmitEmpty.
template <class T>
struct IsNullable : std::false_type {};
template <class T>
struct IsNullable<std::optional<T>> : std::true_type {};
template <class T>
struct IsNullable<std::shared_ptr<T>> : std::true_type {};
template <class T, class D>
struct IsNullable<std::unique_ptr<T, D>> : std::true_type {};

template <class T>
concept HasWriteJson = requires(const T& t, std::string& out) { t.WriteJson(out); };

// What kOmitEmpty leaves out.
template <class T>
bool IsEmpty(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return !value;
  } else if constexpr (std::is_arithmetic_v<T>) {
    // Since -0.0 == 0 holds, a flagged -0.0 is left out even though AppendJson would write it as
    // "-0"; NaN compares unequal and is kept.
    return value == 0;
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view> || IsVector<T>::value ||
                       IsMap<T>::value) {
    return value.empty();
  } else if constexpr (std::is_same_v<T, Bytes>) {
    return value.bytes.empty();
  } else if constexpr (IsNullable<T>::value) {
    return !value;
  } else if constexpr (std::is_same_v<T, util::Time>) {
    return value.IsZero();
  } else {
    // Records and any other types never count as empty, so a flagged record member is always
    // written.
    return false;
  }
}

template <class R, class F>
void AppendMember(std::string& out, const R& record, const F& field, bool& first) {
  // field.member is a pointer to a member of R; binding by reference reads the member without
  // copying it.
  const auto& member = record.*(field.member);
  // The omission test comes before the comma, so a skipped member leaves no stray separator.
  if ((field.flags & kOmitEmpty) && IsEmpty(member)) return;
  if (!first) out.push_back(',');
  first = false;
  AppendString(out, field.key);
  out.push_back(':');
  AppendJson(out, member);
}

template <class R>
void AppendRecord(std::string& out, const R& record) {
  out.push_back('{');
  bool first = true;
  // The fold over the comma operator runs AppendMember left to right in tuple order; `first` is
  // shared by reference, so only the first written member goes without a leading comma.
  std::apply([&](const auto&... field) { (AppendMember(out, record, field, first), ...); }, R::kJsonFields);
  out.push_back('}');
}

}  // namespace writer_internal

template <class T>
void AppendJson(std::string& out, const T& value) {
  using namespace writer_internal;
  // WriteJson is tested first, so a type that is also a record (Level in the tests) writes itself
  // instead.
  if constexpr (HasWriteJson<T>) {
    value.WriteJson(out);
  } else if constexpr (std::is_same_v<T, bool>) {
    out.append(value ? "true" : "false");
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    AppendString(out, std::string_view(value));
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    AppendSigned(out, value);
  } else if constexpr (std::is_integral_v<T>) {
    AppendUnsigned(out, value);
  } else if constexpr (std::is_floating_point_v<T>) {
    AppendDouble(out, static_cast<double>(value));
  } else if constexpr (std::is_same_v<T, util::Time>) {
    writer_internal::AppendTime(out, value);
  } else if constexpr (std::is_same_v<T, Bytes>) {
    AppendBytes(out, value);
  } else if constexpr (IsNullable<T>::value) {
    if (value) {
      AppendJson(out, *value);
    } else {
      out.append("null");
    }
  } else if constexpr (IsVector<T>::value) {
    out.push_back('[');
    bool first = true;
    for (const auto& item : value) {
      if (!first) out.push_back(',');
      first = false;
      // The cast makes the element's declared type choose the branch rather than the type of the
      // loop reference; for std::vector<bool> that type is bool.
      AppendJson(out, static_cast<const typename T::value_type&>(item));
    }
    out.push_back(']');
  } else if constexpr (IsMap<T>::value) {
    // Keys go through AppendString and are escaped like values. They appear in the map's own
    // iteration order, which for std::map is sorted by the raw key bytes.
    static_assert(std::is_convertible_v<const typename T::key_type&, std::string_view>, "map keys must be text");
    out.push_back('{');
    bool first = true;
    for (const auto& [key, item] : value) {
      if (!first) out.push_back(',');
      first = false;
      AppendString(out, key);
      out.push_back(':');
      AppendJson(out, item);
    }
    out.push_back('}');
  } else if constexpr (Record<T>) {
    AppendRecord(out, value);
  } else {
    // The condition depends on T, so the assertion fires only when this branch is instantiated for
    // a type that no case above accepts.
    static_assert(sizeof(T) == 0, "json::AppendJson: no JSON form for this type");
  }
}

}  // namespace json
