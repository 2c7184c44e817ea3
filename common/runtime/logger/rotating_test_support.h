/*
 * Options() makes RotatingOptions for a file in dir_ whose clock reads *now_. A test can move time
 * by assigning to *now_, and the writer and its clean-up thread see the new value. List, ReadFile
 * and Gunzip check what ends up in the folder. Umask and Stat let tests compare the mode bits of
 * created files.
 */
#pragma once

// What the tests of the rotating writer and of its clean-up share: a
// fixture with a fresh folder and a fixed clock, and file helpers.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/runtime/logger/rotating_writer.h"
#include "tests/support/temp_dir.h"

namespace logger::rotating_test {

namespace fs = std::filesystem;
using namespace std::chrono;
using Clock = system_clock;


namespace fs = std::filesystem;
using namespace std::chrono;
using Clock = system_clock;

// 1048576 = 1024 * 1024 bytes, the size limit a maxSizeMB of 1 stands for.
inline constexpr std::int64_t kLimit = 1048576;  // maxSizeMB 1

// sys_days is midnight UTC of `date`, so At gives a UTC time point.
inline Clock::time_point At(year_month_day date, milliseconds timeOfDay) { return sys_days(date) + timeOfDay; }

// 2024-05-06T07:08:09.010Z
inline const Clock::time_point kRotationTime = At(2024y / 5 / 6, 7h + 8min + 9s + 10ms);
// kRotationTime written as a stamp, with '-' in place of ':' and three digits of milliseconds.
inline const std::string kRotationStamp = "2024-05-06T07-08-09.010";

inline std::string ReadFile(const fs::path& path) {
  // Binary mode keeps the bytes exact, which Gunzip needs.
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void WriteFile(const fs::path& path, const std::string& content) {
  // Replaces any existing content of the file.
  std::ofstream(path, std::ios::binary) << content;
}

inline std::string Gunzip(const fs::path& path) {
  std::string in = ReadFile(path);
  // A gzip stream starts with the bytes 0x1f 0x8b.
  EXPECT_TRUE(in.size() >= 2 && in[0] == '\x1f' && in[1] == '\x8b') << path << " is not gzip";
  z_stream z{};
  // A windowBits of 15 + 16 makes zlib expect a gzip header and trailer instead of a raw zlib
  // stream.
  EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
  z.next_in = reinterpret_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  std::string out;
  int rc;
  // Each round inflates up to 64 KiB into buf and appends what was produced; corrupt data records
  // a failure and stops the loop.
  do {
    char buf[65536];
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      ADD_FAILURE() << path << ": corrupt gzip data";
      break;
    }
    out.append(buf, sizeof buf - z.avail_out);
  } while (rc != Z_STREAM_END);
  // Any input left after the end of the stream, such as a second gzip member or trailing garbage,
  // fails the test.
  EXPECT_EQ(z.avail_in, 0u) << path << ": bytes after the gzip stream";
  inflateEnd(&z);
  return out;
}

// Sorted, so comparisons do not depend on the order of the directory; directories are listed as
// well.
inline std::vector<std::string> List(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Reads the umask from /proc/self/status without changing it, which a call to umask would do; if
// no such line is found it returns 022.
inline mode_t Umask() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // The value after "Umask:" is octal; stoul skips the leading blanks, so "Umask:\t0022" gives
    // 022.
    if (line.starts_with("Umask:")) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  return 022;
}

inline struct stat Stat(const fs::path& path) {
  struct stat st {};
  // A failed stat is recorded, and an all-zero struct is returned.
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

class RotatingWriterTest : public testing::Test {
 protected:
  // A writer of dir_/<name> with a 1 MB limit and the fixed clock `now_`.
  RotatingOptions Options(const std::string& name = "service.log") {
    RotatingOptions options;
    options.fileName = (dir_ / name).string();
    options.maxSizeMB = 1;
    // Compression is off by default, so tests see plain backups unless they turn it on.
    options.compress = false;
    // The clean-up thread may outlive the writer and this fixture: it shares the clock's state.
    options.clock = [now = now_] { return *now; };
    return options;
  }

  testsupport::TempDir tmp_{"rotating_writer_test"};
  fs::path dir_ = tmp_.path();
  // Shared with every clock made by Options, so a change here reaches writers that already exist.
  std::shared_ptr<Clock::time_point> now_ = std::make_shared<Clock::time_point>(kRotationTime);
};

}  // namespace logger::rotating_test
