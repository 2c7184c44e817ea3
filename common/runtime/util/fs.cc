#include "common/runtime/util/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "common/runtime/util/unique_fd.h"

namespace util {

namespace {

// The first failure of a removal, kept while it goes on.
struct RemovalError {
  int err = 0;
  std::string path;
  const char* op = "";
  void Note(const char* what, const std::string& where, int e) {
    if (err != 0) return;
    err = e;
    path = where;
    op = what;
  }
};

// Removes the entry `name` of the folder open as `parentFd` (`path` names it
// for errors). Folders are entered only through descriptors opened with
// O_NOFOLLOW | O_DIRECTORY relative to their parent's descriptor, so a folder
// swapped for a symbolic link during the walk is unlinked, never followed.
void removeEntry(int parentFd, const char* name, const std::string& path, RemovalError& failure) {
  if (::unlinkat(parentFd, name, 0) == 0 || errno == ENOENT) return;
  if (errno != EISDIR && errno != EPERM) {
    failure.Note("unlinkat", path, errno);
    return;
  }
  UniqueFd dirFd(::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dirFd) {
    if (errno == ENOENT) return;
    if (errno != ENOTDIR && errno != ELOOP) {
      failure.Note("open", path, errno);
      return;
    }
    // Not a folder (the first unlink was refused, or it was replaced since):
    // remove it as it is now.
    if (::unlinkat(parentFd, name, 0) != 0 && errno != ENOENT) failure.Note("unlinkat", path, errno);
    return;
  }
  std::vector<std::string> names;
  // The listing gets its own descriptor: closedir closes what it was given.
  if (DIR* dir = ::fdopendir(::dup(dirFd.get()))) {
    while (dirent* entry = ::readdir(dir)) {
      std::string_view entryName = entry->d_name;
      if (entryName != "." && entryName != "..") names.emplace_back(entryName);
    }
    ::closedir(dir);
  } else {
    failure.Note("open", path, errno);
  }
  for (const auto& entry : names) removeEntry(dirFd.get(), entry.c_str(), path + "/" + entry, failure);
  if (::unlinkat(parentFd, name, AT_REMOVEDIR) != 0 && errno != ENOENT) failure.Note("unlinkat", path, errno);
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

exception::Result<std::string> ReadRegularFile(const std::string& path, std::size_t maxBytes) {
  // Non-blocking, so that opening a FIFO without a writer returns at once.
  auto opened = OpenFile(path, O_RDONLY | O_NONBLOCK);
  if (!opened) return exception::Fail(opened.error());
  const UniqueFd& fd = *opened;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return exception::Fail(PathError("stat", path, errno));
  if (S_ISDIR(st.st_mode)) return exception::Fail(PathError("read", path, EISDIR));
  if (!S_ISREG(st.st_mode)) return exception::Fail(exception::Error("read " + path + ": not a regular file"));
  auto tooLarge = [&] {
    return exception::Fail(exception::Error("read " + path + ": larger than " + std::to_string(maxBytes) + " bytes"));
  };
  if (static_cast<std::uint64_t>(st.st_size) > maxBytes) return tooLarge();
  // Room for one byte more than the file holds tells when it has grown since;
  // reading stops one byte past the bound.
  std::size_t bound = maxBytes + 1;
  std::string data(static_cast<std::size_t>(st.st_size) + 1, '\0');
  std::size_t have = 0;
  for (;;) {
    if (have == data.size()) {
      if (have == bound) break;
      data.resize(std::min(bound, data.size() * 2));
    }
    ssize_t n = ::read(fd.get(), data.data() + have, data.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      return exception::Fail(PathError("read", path, errno));
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  if (have > maxBytes) return tooLarge();
  data.resize(have);
  return data;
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
  RemovalError failure;
  removeEntry(AT_FDCWD, path.c_str(), path, failure);
  if (failure.err != 0) return exception::Fail(PathError(failure.op, failure.path, failure.err));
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
