#include "common/runtime/util/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "common/runtime/util/unique_fd.h"

namespace util {

namespace {

void removeTree(const std::string& path, int& firstErr, std::string& firstPath,
                             std::string& firstOp) {
  auto note = [&](const char* op, const std::string& p, int err) {
    if (firstErr == 0) {
      firstErr = err;
      firstPath = p;
      firstOp = op;
    }
  };
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) note("lstat", path, errno);
    return;
  }
  if (!S_ISDIR(st.st_mode)) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) note("unlinkat", path, errno);
    return;
  }
  if (DIR* dir = ::opendir(path.c_str())) {
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir)) {
      std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      names.emplace_back(name);
    }
    ::closedir(dir);
    for (const auto& name : names) removeTree(path + "/" + name, firstErr, firstPath, firstOp);
  } else {
    note("open", path, errno);
  }
  if (::rmdir(path.c_str()) != 0 && errno != ENOENT) note("unlinkat", path, errno);
  return;
}

}  // namespace

exception::Result<struct stat> Stat(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return exception::Fail(PathError("stat", path, errno));
  return st;
}

bool IsNotExist(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

exception::Result<std::string> ReadFile(const std::string& path) {
  auto fd = OpenFile(path, O_RDONLY);
  if (!fd) return exception::Fail(fd.error());
  return ReadAll(fd->get(), path);
}

exception::Status WriteFile(const std::string& path, std::string_view data, mode_t perm) {
  auto fd = OpenFile(path, O_WRONLY | O_CREAT | O_TRUNC, perm);
  if (!fd) return exception::Fail(fd.error());
  if (auto st = WriteAll(fd->get(), data, path); !st) return st;
  return fd->Close(path);
}

exception::Status MkdirAll(const std::string& path, mode_t perm) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return exception::Fail(PathError("mkdir", path, ENOTDIR));
  }
  std::size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  std::size_t slash = path.rfind('/', end - 1);
  if (slash != std::string::npos && slash > 0) {
    if (auto st2 = MkdirAll(path.substr(0, slash), perm); !st2) return st2;
  }
  if (::mkdir(path.c_str(), perm) != 0) {
    int err = errno;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return exception::Fail(PathError("mkdir", path, err));
  }
  return {};
}

exception::Result<std::string> MkdirUnique(const std::string& dir, std::string_view prefix, mode_t perm) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  for (int attempt = 0; attempt < 10000; ++attempt) {
    std::string name = dir + "/" + std::string(prefix) + std::to_string(rng() % 4294967296u);
    if (::mkdir(name.c_str(), perm) == 0) return name;
    if (errno != EEXIST) return exception::Fail(PathError("mkdir", name, errno));
  }
  return exception::Fail(PathError("mkdir", dir + "/" + std::string(prefix) + "*", EEXIST));
}

exception::Status Remove(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return {};
  int unlinkErr = errno;
  if (::rmdir(path.c_str()) == 0) return {};
  int rmdirErr = errno;
  // Report the error of the call that fits what the path is.
  int err = (rmdirErr == ENOTDIR) ? unlinkErr : (unlinkErr == EISDIR || unlinkErr == EPERM ? rmdirErr : unlinkErr);
  return exception::Fail(PathError("remove", path, err));
}

exception::Status RemoveAll(const std::string& path) {
  int firstErr = 0;
  std::string firstPath, firstOp;
  removeTree(path, firstErr, firstPath, firstOp);
  if (firstErr != 0) return exception::Fail(PathError(firstOp, firstPath, firstErr));
  return {};
}

exception::Status Chmod(const std::string& path, mode_t mode) {
  for (;;) {
    if (::chmod(path.c_str(), mode) == 0) return {};
    if (errno == EINTR) continue;
    return exception::Fail(PathError("chmod", path, errno));
  }
}

}  // namespace util
