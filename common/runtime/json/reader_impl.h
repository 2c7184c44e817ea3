/*
 * Fills a C++ target from a parsed json::Value tree by choosing a branch from the target's type at
 * compile time. Read recurses through vectors, string maps, optionals, shared pointers and
 * records, and hands scalars to the non-template Read* functions. As it descends it builds a chain
 * of Path nodes on the stack, so a failure can name the key path where it happened. Context says
 * whether decoded strings may be moved out of the tree. Decode and DecodeSpending parse first and
 * allow moving; FromValue reads a tree it does not own and so never moves.
 */
#pragma once

// Template half of reader.h; the type-independent work is in reader.cc.

#include <array>
#include <concepts>
#include <cstddef>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/runtime/util/time_text.h"
#include "common/runtime/util/type_traits.h"

namespace json {

namespace reader_internal {

// Where a value sits in the document, for error texts. Built on the stack as
// the reader descends; rendered only when something fails.
struct Path {
  // Enclosing position, or null at the document root; each node lives in the frame of the Read
  // call that made it, so the chain is valid only during that call.
  const Path* parent = nullptr;
  std::string_view key;  // member or map key; unused for an index
  // Used only together with isIndex for array elements; key stays empty then.
  std::size_t index = 0;
  bool isIndex = false;
};

// The reader may move decoded strings out of the tree when the caller owns it
// (Decode), which spares a copy of large texts.
struct Context {
  // True only from Decode and DecodeSpending, whose tree dies after reading; FromValue leaves it
  // false so the caller's tree stays intact.
  bool mayMove = false;
};

exception::Error CannotRead(const Value& v, const Path* path, std::string_view type, std::string_view detail = {});

exception::Status ReadBool(const Value& v, bool& out, const Path* path);
exception::Status ReadString(const Value& v, std::string& out, const Path* path, Context ctx);
exception::Status ReadSigned(const Value& v, long long min, long long max, std::string_view type, long long& out,
                             const Path* path);
exception::Status ReadUnsigned(const Value& v, unsigned long long max, std::string_view type,
                               unsigned long long& out, const Path* path);
exception::Status ReadDouble(const Value& v, double& out, std::string_view type, const Path* path);
exception::Status ReadTime(const Value& v, util::Time& out, const Path* path);
exception::Status ReadBytes(const Value& v, Bytes& out, const Path* path);
exception::Status ExpectKind(const Value& v, Value::Kind kind, std::string_view type, const Path* path);

// Index of the member a JSON key selects: the exact key if there is one, else
// the first that matches without regard to ASCII letter case; npos for none.
std::size_t MatchField(std::span<const std::string_view> keys, std::string_view key);

using util::IsOptional;
using util::IsSharedPtr;
using util::IsStringMap;
using util::IsVector;

// The return type must be exactly exception::Status; a ReadJson returning anything else does not
// count, and the type falls through to the other branches.
template <class T>
concept HasReadJson = requires(T& t, const Value& v) {
  { t.ReadJson(v) } -> std::same_as<exception::Status>;
};

template <class T>
constexpr std::string_view IntegerTypeName() {
  constexpr bool s = std::is_signed_v<T>;
  // The default branch covers 8-byte types; for example, std::int32_t gives "int32", which is the
  // name in range errors.
  switch (sizeof(T)) {
    case 1: return s ? "int8" : "uint8";
    case 2: return s ? "int16" : "uint16";
    case 4: return s ? "int32" : "uint32";
    default: return s ? "int64" : "uint64";
  }
}

template <class T>
exception::Status Read(const Value& v, T& target, const Path* path, Context ctx);

template <class T, std::size_t... I>
exception::Status ReadFieldAt(std::size_t index, const Value& v, T& record, const Path* path, Context ctx,
                              std::index_sequence<I...>) {
  // A default status is success (the same as the `return {}` used elsewhere), which is returned if
  // no index matches.
  exception::Status st;
  if constexpr (sizeof...(I) > 0) {
    [[maybe_unused]] bool found =
        ((index == I && (st = Read(v, record.*(std::get<I>(T::kJsonFields).member), path, ctx), true)) || ...);
  } else {
    (void)index;
    (void)v;
    (void)record;
    (void)path;
    (void)ctx;
  }
  return st;
}

template <class T>
exception::Status ReadRecord(const Value& v, T& record, const Path* path, Context ctx) {
  if (auto st = ExpectKind(v, Value::Kind::Object, "object", path); !st) return st;
  // Keys are in declaration order, so for "VALUE" with members "value" and "Value" the case-folded
  // match picks the first declared, "value".
  static constexpr auto keys = std::apply(
      [](const auto&... field) { return std::array<std::string_view, sizeof...(field)>{field.key...}; },
      T::kJsonFields);
  for (const auto& [key, item] : v.members) {
    std::size_t index = MatchField(keys, key);
    // MatchField's npos: keys without a member are skipped, and their values are never read.
    if (index == static_cast<std::size_t>(-1)) continue;
    // The path uses the declared key rather than the JSON key, so {"CMD":...} reports errors under
    // "cmd".
    Path here{path, keys[index]};
    auto st = ReadFieldAt(index, item, record, &here, ctx, std::make_index_sequence<keys.size()>{});
    if (!st) return st;
  }
  return {};
}

template <class T>
exception::Status Read(const Value& v, T& target, const Path* path, Context ctx) {
  // Null is handled before any branch, so ReadJson never sees null, and an empty optional or
  // shared pointer is not created.
  if (v.kind == Value::Kind::Null) return {};
  if constexpr (HasReadJson<T>) {
    return target.ReadJson(v);
  } else if constexpr (std::is_same_v<T, bool>) {
    return ReadBool(v, target, path);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return ReadString(v, target, path, ctx);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    long long n = 0;
    auto st = ReadSigned(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), IntegerTypeName<T>(), n,
                         path);
    // target changes only after the range check passes; for example, 2147483648 for int32 fails
    // and leaves the old value.
    if (st) target = static_cast<T>(n);
    return st;
  } else if constexpr (std::is_integral_v<T>) {
    unsigned long long n = 0;
    auto st = ReadUnsigned(v, std::numeric_limits<T>::max(), IntegerTypeName<T>(), n, path);
    if (st) target = static_cast<T>(n);
    return st;
  } else if constexpr (std::is_same_v<T, double>) {
    return ReadDouble(v, target, "double", path);
  } else if constexpr (std::is_same_v<T, util::Time>) {
    return ReadTime(v, target, path);
  } else if constexpr (std::is_same_v<T, Bytes>) {
    return ReadBytes(v, target, path);
  } else if constexpr (IsVector<T>::value) {
    if (auto st = ExpectKind(v, Value::Kind::Array, "array", path); !st) return st;
    // Clearing before resizing value-initialises every element, so old elements never mix with new
    // ones, and a null item leaves a zero.
    target.clear();
    target.resize(v.items.size());
    for (std::size_t i = 0; i < v.items.size(); ++i) {
      Path here{path, {}, i, true};
      if (auto st = Read(v.items[i], target[i], &here, ctx); !st) return st;
    }
    return {};
  } else if constexpr (IsStringMap<T>::value) {
    if (auto st = ExpectKind(v, Value::Kind::Object, "map", path); !st) return st;
    for (const auto& [key, item] : v.members) {
      // Each key gets a fresh element, so a partial record replaces the old entry whole; a null
      // item still inserts this default.
      typename T::mapped_type element{};
      Path here{path, key};
      if (auto st = Read(item, element, &here, ctx); !st) return st;
      // Keys absent from the JSON stay in the map: maps are merged, while vectors are replaced.
      target.insert_or_assign(key, std::move(element));
    }
    return {};
  } else if constexpr (IsOptional<T>::value) {
    // An existing value is kept and read into, so a record in an optional is updated rather than
    // reset.
    if (!target) target.emplace();
    return Read(v, *target, path, ctx);
  } else if constexpr (IsSharedPtr<T>::value) {
    if (!target) target = std::make_shared<typename T::element_type>();
    return Read(v, *target, path, ctx);
  } else if constexpr (Record<T>) {
    return ReadRecord(v, target, path, ctx);
  } else {
    // The condition depends on T, so the assertion fires only for a type that reaches this branch.
    static_assert(sizeof(T) == 0, "json::FromValue: no JSON form for this type");
  }
}

}  // namespace reader_internal

template <class T>
exception::Status FromValue(const Value& value, T& target) {
  // Context{} has mayMove false, so the tree can be read again.
  return reader_internal::Read(value, target, nullptr, reader_internal::Context{});
}

template <class T>
exception::Status Decode(std::string_view text, T& target, Trailing trailing) {
  auto v = Parse(text, trailing);
  if (!v) return exception::Fail(v.error());
  // The tree is a local that dies after this read, so its strings may be moved into the target.
  return reader_internal::Read(*v, target, nullptr, reader_internal::Context{true});
}

template <class T>
exception::Status DecodeSpending(std::string text, T& target, Trailing trailing) {
  // The values view `text`: it lives until they are read.
  auto v = ParseSpending(text, trailing);
  // The parse error is passed on unchanged, without a "json:" prefix or a key path.
  if (!v) return exception::Fail(v.error());
  return reader_internal::Read(*v, target, nullptr, reader_internal::Context{true});
}

}  // namespace json
