/*
 * Builds the text of one log line into a caller's buffer: zero-padded decimal digits, the UTC
 * timestamp from a civil-date conversion, the shortened caller position and the header fields in
 * fixed order, then a closing line feed.
 */
#include "common/runtime/logger/line_format.h"

#include <chrono>

namespace logger {

void AppendDigits(std::string& out, std::uint64_t value, int width) {
  // 24 bytes hold the 20 digits of the largest 64-bit value.
  char buf[24];
  int n = 0;
  do {
    buf[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = n; i < width; ++i) out.push_back('0');
  while (n > 0) out.push_back(buf[--n]);
}

void AppendLineTime(std::string& out, std::int64_t unixSeconds, std::int32_t nanos) {
  using namespace std::chrono;
  // Division truncates toward zero, so a negative instant gets a negative remainder; e.g. -1 gives
  // days 0 and second -1, corrected to days -1 and 86399, which is 23:59:59 on 1969/12/31.
  std::int64_t days = unixSeconds / 86400;
  std::int64_t secondOfDay = unixSeconds % 86400;
  if (secondOfDay < 0) {
    secondOfDay += 86400;
    --days;
  }
  year_month_day date{sys_days{std::chrono::days{days}}};
  int year = static_cast<int>(date.year());
  // Negative years print as 0000.
  AppendDigits(out, static_cast<std::uint64_t>(year < 0 ? 0 : year), 4);
  out.push_back('/');
  AppendDigits(out, static_cast<unsigned>(date.month()), 2);
  out.push_back('/');
  AppendDigits(out, static_cast<unsigned>(date.day()), 2);
  out.push_back(' ');
  AppendDigits(out, static_cast<std::uint64_t>(secondOfDay / 3600), 2);
  out.push_back(':');
  AppendDigits(out, static_cast<std::uint64_t>(secondOfDay / 60 % 60), 2);
  out.push_back(':');
  AppendDigits(out, static_cast<std::uint64_t>(secondOfDay % 60), 2);
  out.push_back('.');
  // Nanoseconds divide down to microseconds and truncate: 999999999 gives 999999.
  AppendDigits(out, static_cast<std::uint64_t>(nanos < 0 ? 0 : nanos / 1000), 6);
}

void AppendCallerField(std::string& out, std::string_view file, int line) {
  if (file.empty() || line <= 0) {
    out.append("????:0:");
    return;
  }
  std::size_t slash = file.rfind('/');
  // slash > 0 keeps a lone leading slash, so /handler.cc stays whole.
  if (slash != std::string_view::npos && slash > 0) file.remove_prefix(slash + 1);
  out.append(file);
  out.push_back(':');
  AppendDigits(out, static_cast<std::uint64_t>(line), 1);
  out.push_back(':');
}

void AppendHeader(std::string& out, const LineHeader& header) {
  AppendLineTime(out, header.unixSeconds, header.nanos);
  out.push_back(' ');
  out.append(header.host);
  out.push_back(' ');
  out.append(header.service);
  out.push_back(' ');
  out.append(header.transactionId);
  out.push_back(' ');
  AppendCallerField(out, header.callerFile, header.callerLine);
  out.push_back(' ');
  out.append(header.level.name);
  out.push_back(' ');
}

void EndLine(std::string& line, std::size_t messageStart) {
  if (line.size() <= messageStart || line.back() != '\n') line.push_back('\n');
}

}  // namespace logger
