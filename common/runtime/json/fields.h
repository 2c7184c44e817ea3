#pragma once

#include <string_view>
#include <tuple>

// How a record declares its JSON members. A record lists them, in the order
// they are written, in a static constexpr tuple named kJsonFields:
//
//   struct PluginScript {
//     std::string Executor;
//     std::string Body;
//     static constexpr auto kJsonFields = std::tuple{
//         json::Field("executor", &PluginScript::Executor),
//         json::Field("body", &PluginScript::Body)};
//   };
//
// The same declaration drives the reader, the writer and the text form that
// log lines print for "%v" and "%+v".
namespace json {

enum FieldFlag : unsigned {
  kNoFlags = 0,
  kOmitEmpty = 1,  // left out of written JSON when empty (see writer.h)
};

template <class C, class M>
struct FieldDecl {
  std::string_view key;
  M C::*member;
  unsigned flags;
};

template <class C, class M>
constexpr FieldDecl<C, M> Field(std::string_view key, M C::*member, unsigned flags = kNoFlags) {
  return FieldDecl<C, M>{key, member, flags};
}

template <class T>
concept Record = requires { T::kJsonFields; };

}  // namespace json
