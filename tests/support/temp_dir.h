#pragma once

// A fresh folder for one test, removed with everything below it afterwards;
// shared by the unit tests beside the code and the black-box tests.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace testsupport {

class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "plugin-test") {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp " + pattern + " failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    // Tests may leave folders without write permission behind.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
    }
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// A TempDir that is also the working directory while it lives.
class WorkDir {
 public:
  explicit WorkDir(std::string_view prefix = "plugin-test") : dir_(prefix) {
    char buf[4096];
    if (::getcwd(buf, sizeof buf) == nullptr) throw std::runtime_error("getcwd failed");
    previous_ = buf;
    if (::chdir(dir_.path().c_str()) != 0) throw std::runtime_error("chdir " + dir_.path() + " failed");
  }
  ~WorkDir() { (void)::chdir(previous_.c_str()); }
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;

  const std::string& path() const { return dir_.path(); }
  std::string operator/(std::string_view name) const { return dir_ / name; }

 private:
  std::string previous_;
  TempDir dir_;  // destroyed after the working directory is restored
};

}  // namespace testsupport
