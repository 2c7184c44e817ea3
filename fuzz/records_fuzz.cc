// The records the plugin decodes from outside: every task input and the
// configuration. A record that decodes is written as JSON that decodes to a
// record written the same way, and its log text never fails.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "common/runtime/json/reader.h"
#include "common/runtime/json/writer.h"
#include "common/runtime/util/format.h"
#include "fuzz/check.h"
#include "messages/patching/builtin_update.h"
#include "messages/patching/cleanup.h"
#include "messages/patching/install.h"
#include "messages/patching/postpone.h"
#include "src/config/config.h"

namespace {

template <class T>
std::optional<T> roundTrip(std::string_view input, json::Trailing trailing) {
  T first{};
  if (!json::Decode(input, first, trailing)) return std::nullopt;
  std::string once = json::Encode(first);
  T second{};
  auto st = json::Decode(once, second, json::Trailing::WhitespaceOnly);
  FUZZ_CHECK(st.has_value());
  std::string twice = json::Encode(second);
  if (twice != once) {
    // A map is written sorted by its keys' bytes, and invalid UTF-8 in a key
    // is replaced only as the key is written, so two such keys can swap
    // places (or become one) in the next round. The text settles after it.
    FUZZ_CHECK(!fuzz::ValidUtf8(input));
    T third{};
    FUZZ_CHECK(json::Decode(twice, third, json::Trailing::WhitespaceOnly).has_value());
    FUZZ_CHECK(json::Encode(third) == twice);
  }
  return first;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input = fuzz::Text(data, size);
  constexpr auto task = json::Trailing::WhitespaceOnly;
  // The records that reach log lines whole.
  if (auto m = roundTrip<patching::InstallInputMessage>(input, task)) (void)util::Sprintf("%v %+v", *m, *m);
  roundTrip<patching::CleanUpInputMessage>(input, task);
  roundTrip<patching::PostponeInputMessage>(input, task);
  roundTrip<patching::BuiltInUpdateInputMessageList>(input, task);
  roundTrip<patching::ConfigFileParams>(input, task);
  roundTrip<patching::FolderPermissionParams>(input, task);
  roundTrip<patching::RegistryParams>(input, task);
  if (auto c = roundTrip<config::PatchingPluginConfig>(input, json::Trailing::Ignore)) {
    (void)util::Sprintf("%v %+v", *c, *c);
  }
  return 0;
}
