// The printf-style formatter on any format text with arguments of every
// kind. Nothing fails; a text without "%" writes itself; appending leaves
// what the line held before untouched and adds what a fresh line would hold.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/exception/exception.h"
#include "common/runtime/util/format.h"
#include "common/runtime/util/time_text.h"
#include "fuzz/check.h"
#include "messages/patching/install.h"

namespace {

struct Arguments {
  std::string text = "t\xc3\xa9xt";
  int negative = -42;
  unsigned long long large = 18446744073709551615ull;
  bool yes = true;
  double fraction = -2.5e-7;
  std::chrono::nanoseconds elapsed{-90'000'000'001};
  exception::Error plain{"plain error"};
  exception::Error coded = exception::New("E1", exception::Error("inner"));
  util::Time time{1715000000, 5, 7200};
  std::optional<int> none;
  std::vector<std::string> list{"a", "b"};
  patching::PluginScript record{"bash", "echo %d"};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Arguments a;
  static const auto args = util::MakeFormatArgs(a.text, a.negative, a.large, a.yes, a.fraction, a.elapsed, a.plain,
                                                a.coded, a.time, a.none, a.list, a.record);
  std::string_view format = fuzz::Text(data, size);

  std::string fresh;
  util::AppendFormat(fresh, format, args);
  const std::string before = "-prefix ";
  std::string appended = before;
  util::AppendFormat(appended, format, args);
  FUZZ_CHECK(appended == before + fresh);

  std::string alone;
  util::AppendFormat(alone, format, {});
  if (format.find('%') == std::string_view::npos) FUZZ_CHECK(alone == format);
  return 0;
}
