#pragma once

// printf-style formatting with typed arguments.
//
//   util::Sprintf("exit status %d after %s", 3, elapsed)
//
// Directives: %s (text; the text of a byte string; a coded error's plain
// rendering), %d (decimal integer), %v (default text form; a coded error's
// verbose rendering), %+v (the same with record members named; a coded error's
// detailed rendering) and %% (a percent sign, whatever its flags). A width pads
// the text with blanks, on the right with "-", with zeros after the sign with
// "0" (%5d, %-10s); other flags and a precision are read and ignored. A verb is
// one whole UTF-8 character. A directive without an argument writes
// "%!s(MISSING)" (with its own verb); arguments left over are written as
// "%!(EXTRA a, b)"; an unknown verb writes "%!x(value)". Nothing fails.
//
// Accepted arguments: texts, integers, bool, double, std::chrono::nanoseconds
// (as a duration text, 1m30s), exception::Error, util::Time, std::optional of
// any of these ("<nil>" when empty), std::vector of them, records that declare
// kJsonFields ({a b} or {key:a key:b}), and types with a member
// `void AppendText(std::string& out, bool plus) const`.

#include <array>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "common/exception/error.h"
#include "common/runtime/json/fields.h"
#include "common/runtime/util/type_traits.h"

namespace util {

struct Time;

// One type-erased argument: a pointer to the value and how to print it.
struct FormatArg {
  const void* value;
  void (*append)(std::string& out, const void* value, char verb, bool plus);
};

// Appends `format` filled with `args` to `out`.
void AppendFormat(std::string& out, std::string_view format, std::span<const FormatArg> args);

// Printers for the non-template kinds (format.cc).
void AppendInteger(std::string& out, long long value, char verb);
void AppendUnsigned(std::string& out, unsigned long long value, char verb);
void AppendDouble(std::string& out, double value);
void AppendError(std::string& out, const exception::Error& error, char verb, bool plus);
void AppendDuration(std::string& out, std::chrono::nanoseconds value);
void AppendTime(std::string& out, const Time& value);

template <class T>
void AppendValue(std::string& out, const T& value, char verb, bool plus);

namespace format_internal {

template <class T>
concept HasAppendText = requires(const T& t, std::string& s) { t.AppendText(s, true); };

template <class T>
void appendRecord(std::string& out, const T& record, bool plus) {
  out.push_back('{');
  bool first = true;
  std::apply(
      [&](const auto&... field) {
        (([&] {
           if (!first) out.push_back(' ');
           first = false;
           if (plus) {
             out.append(field.key);
             out.push_back(':');
           }
           AppendValue(out, record.*(field.member), 'v', plus);
         }()),
         ...);
      },
      T::kJsonFields);
  out.push_back('}');
}

}  // namespace format_internal

template <class T>
void AppendValue(std::string& out, const T& value, char verb, bool plus) {
  using namespace format_internal;
  if constexpr (std::is_same_v<T, bool>) {
    out.append(value ? "true" : "false");
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    if constexpr (std::is_pointer_v<T>) {
      // A null C string would be undefined behaviour in string_view.
      if (value == nullptr) {
        out.append("<nil>");
        return;
      }
    }
    out.append(std::string_view(value));
  } else if constexpr (std::is_same_v<T, char>) {
    out.push_back(value);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    AppendInteger(out, value, verb);
  } else if constexpr (std::is_integral_v<T>) {
    AppendUnsigned(out, value, verb);
  } else if constexpr (std::is_enum_v<T>) {
    AppendInteger(out, static_cast<long long>(value), verb);
  } else if constexpr (std::is_floating_point_v<T>) {
    AppendDouble(out, value);
  } else if constexpr (std::is_same_v<T, exception::Error>) {
    AppendError(out, value, verb, plus);
  } else if constexpr (std::is_same_v<T, std::chrono::nanoseconds>) {
    AppendDuration(out, value);
  } else if constexpr (std::is_same_v<T, Time>) {
    AppendTime(out, value);
  } else if constexpr (IsOptional<T>::value || IsSharedPtr<T>::value) {
    if (value) AppendValue(out, *value, verb, plus);
    else out.append("<nil>");
  } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
    out.append(reinterpret_cast<const char*>(value.data()), value.size());
  } else if constexpr (IsVector<T>::value) {
    out.push_back('[');
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i) out.push_back(' ');
      AppendValue(out, value[i], verb, plus);
    }
    out.push_back(']');
  } else if constexpr (HasAppendText<T>) {
    value.AppendText(out, plus);
  } else if constexpr (json::Record<T>) {
    appendRecord(out, value, plus);
  } else {
    static_assert(sizeof(T) == 0, "util::AppendValue: no text form for this type");
  }
}

template <class T>
FormatArg MakeFormatArg(const T& value) {
  return FormatArg{&value, [](std::string& out, const void* p, char verb, bool plus) {
                     AppendValue(out, *static_cast<const T*>(p), verb, plus);
                   }};
}

template <class... Args>
std::array<FormatArg, sizeof...(Args)> MakeFormatArgs(const Args&... args) {
  return {MakeFormatArg<Args>(args)...};
}

template <class... Args>
void Appendf(std::string& out, std::string_view format, const Args&... args) {
  auto packed = MakeFormatArgs(args...);
  AppendFormat(out, format, packed);
}

template <class... Args>
std::string Sprintf(std::string_view format, const Args&... args) {
  std::string out;
  Appendf(out, format, args...);
  return out;
}

}  // namespace util
