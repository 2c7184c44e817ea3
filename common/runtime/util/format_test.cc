#include "common/runtime/util/format.h"

#include <gtest/gtest.h>

#include <optional>

#include "common/runtime/logger/log.h"

namespace util {
namespace {

struct Inner {
  std::string Name;
  int Count = 0;
  static constexpr auto kJsonFields =
      std::tuple{json::Field("name", &Inner::Name), json::Field("count", &Inner::Count)};
};

TEST(Sprintf, DirectivesAndMarkers) {
  struct Case {
    std::string got, want;
  };
  std::optional<int> none;
  Case cases[] = {
      {Sprintf("plain"), "plain"},
      {Sprintf("%s and %d", "text", 42), "text and 42"},
      {Sprintf("100%%"), "100%"},
      {Sprintf("%v %v", true, -7), "true -7"},
      {Sprintf("%s", std::string_view("view")), "view"},
      {Sprintf("%s %s"), "%!s(MISSING) %!s(MISSING)"},
      {Sprintf("%s", "a", "b", 3), "a%!(EXTRA b, 3)"},
      {Sprintf("%x", 5), "%!x(5)"},
      {Sprintf("ends with %"), "ends with %!(NOVERB)"},
      {Sprintf("%v", none), "<nil>"},
      {Sprintf("%v", Inner{"n", 2}), "{n 2}"},
      {Sprintf("%+v", Inner{"n", 2}), "{name:n count:2}"},
      {Sprintf("%s", exception::Error("boom")), "boom"},
      {Sprintf("%+v", exception::Error("boom")), "boom"},
      {Sprintf("%d", static_cast<unsigned long long>(18446744073709551615ull)), "18446744073709551615"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

}  // namespace
}  // namespace util
