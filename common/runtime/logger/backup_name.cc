/*
 * Builds and reads the names of rotated log files. SplitLogFileName breaks the active file's path
 * into directory, prefix, stem and extension. BackupPath puts the file back together with "-" and
 * BackupTimestamp's text between stem and extension. ParseBackupTimestamp accepts only the exact
 * layout that BackupTimestamp writes and turns it back into a time point.
 */
#include "common/runtime/logger/backup_name.h"

#include <cstdio>

namespace logger {

namespace {

// A "d" marks a position that must hold a digit; every other character must match exactly, which
// also fixes the length at 23.
constexpr std::string_view kLayout = "dddd-dd-ddTdd-dd-dd.ddd";

// Does no checking of its own; the caller must already have matched these positions against
// kLayout.
int digits(std::string_view text, std::size_t pos, std::size_t count) {
  int value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

}  // namespace

LogFileName SplitLogFileName(std::string_view path) {
  LogFileName out;
  std::size_t slash = path.rfind('/');
  std::string_view base = path;
  if (slash == std::string_view::npos) {
    out.dir = ".";
  } else {
    out.prefix = std::string(path.substr(0, slash + 1));
    // For "/x.log" the slash is at 0, so the directory is "/" and the prefix is "/" as well.
    out.dir = slash == 0 ? "/" : std::string(path.substr(0, slash));
    base = path.substr(slash + 1);
  }
  // The last dot splits the name: "a.tar.gz" gives stem "a.tar" and ext ".gz", and ".log" gives an
  // empty stem.
  std::size_t dot = base.rfind('.');
  if (dot == std::string_view::npos) {
    out.stem = std::string(base);
  } else {
    out.stem = std::string(base.substr(0, dot));
    out.ext = std::string(base.substr(dot));
  }
  return out;
}

std::string BackupTimestamp(Clock::time_point t) {
  using namespace std::chrono;
  // floor rounds down, so milliseconds are truncated, and times before the epoch land on the right
  // day.
  auto ms = floor<milliseconds>(t);
  auto day = floor<days>(ms);
  year_month_day ymd{day};
  hh_mm_ss hms{ms - day};
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d-%02d-%02d.%03d", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()), static_cast<int>(hms.subseconds().count()));
  return text;
}

std::string BackupPath(const LogFileName& file, Clock::time_point t) {
  return file.prefix + file.stem + "-" + BackupTimestamp(t) + file.ext;
}

std::optional<Clock::time_point> ParseBackupTimestamp(std::string_view text) {
  using namespace std::chrono;
  if (text.size() != kLayout.size()) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool digit = text[i] >= '0' && text[i] <= '9';
    if (kLayout[i] == 'd' ? !digit : text[i] != kLayout[i]) return std::nullopt;
  }
  year_month_day ymd{year(digits(text, 0, 4)), month(static_cast<unsigned>(digits(text, 5, 2))),
                     day(static_cast<unsigned>(digits(text, 8, 2)))};
  int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
  // ymd.ok() rejects dates such as February 30. Three digits of milliseconds are always in range
  // and need no check.
  if (!ymd.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  // For example, "2024-05-06T07-08-09.010" becomes 6 May 2024 plus 7 h 8 min 9 s and 10 ms.
  return sys_days(ymd) + hours(hour) + minutes(minute) + seconds(second) + milliseconds(digits(text, 20, 3));
}

}  // namespace logger
