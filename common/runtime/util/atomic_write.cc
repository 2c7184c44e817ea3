#include "common/runtime/util/atomic_write.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

#include "common/runtime/util/fs.h"
#include "common/runtime/util/termination.h"
#include "common/runtime/util/unique_fd.h"

namespace util {

namespace {

// The kernel's own limit on links followed in one lookup.
constexpr int kMaxLinks = 40;
// Keeps the temporary name within NAME_MAX whatever the file's name.
constexpr std::size_t kMaxNameInTemp = 200;

std::string_view folderOf(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

std::string_view baseOf(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The end of the chain of symbolic links that starts at `path`: the path
// itself when it is no link. The end may not exist.
exception::Result<std::string> finalTarget(const std::string& path) {
  std::string target = path;
  for (int hops = 0;; ++hops) {
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0) {
      if (errno == ENOENT) return target;
      return exception::Fail(PathError("lstat", path, errno));
    }
    if (!S_ISLNK(st.st_mode)) return target;
    if (hops == kMaxLinks) return exception::Fail(PathError("open", path, ELOOP));
    std::vector<char> buf(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 4096);
    ssize_t n;
    while ((n = ::readlink(target.c_str(), buf.data(), buf.size())) >= static_cast<ssize_t>(buf.size()))
      buf.resize(buf.size() * 2);
    if (n < 0) return exception::Fail(PathError("readlink", path, errno));
    std::string link(buf.data(), static_cast<std::size_t>(n));
    // A relative link is resolved from the folder that holds it; the kernel
    // walks "dir/../x" the same way, so no lexical cleaning here.
    target = link.starts_with('/') ? link : std::string(folderOf(target)) + link;
  }
}

bool cannotCreateBeside(int err) { return err == EACCES || err == EPERM || err == EROFS; }

bool isKernelPseudoFile(const std::string& path) {
  struct statfs fs;
  if (::statfs(path.c_str(), &fs) != 0) return false;
  return fs.f_type == PROC_SUPER_MAGIC || fs.f_type == SYSFS_MAGIC;
}

// The temporary file: closed and removed unless committed.
class TempFile {
 public:
  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    fd_.Reset();
    if (!name_.empty()) ::unlink(name_.c_str());
  }

  // Creates a new file beside `target` with a name nobody else holds.
  bool Create(const std::string& target) {
    std::string name = std::string(folderOf(target)) + "." +
                       std::string(baseOf(target).substr(0, kMaxNameInTemp)) + ".tmp-XXXXXX";
    fd_.Reset(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd_) return false;
    name_ = std::move(name);
    return true;
  }
  int fd() const { return fd_.get(); }
  const std::string& name() const { return name_; }

  // Closes the descriptor, reporting a failure as "close PATH: reason".
  exception::Status Close(std::string_view path) { return fd_.Close(path); }
  // The file has been renamed into place: nothing left to remove.
  void Commit() { name_.clear(); }

 private:
  UniqueFd fd_;
  std::string name_;
};

// Gives the new file the old one's owner, group and permission bits. The
// owner goes first: changing it clears the set-user-ID and set-group-ID bits.
// `ownerRefused` tells a refused change of owner apart from other failures.
exception::Status copyAttributes(int fd, const std::string& path, const std::optional<struct stat>& old, mode_t perm,
                                 bool& ownerRefused) {
  if (old) {
    struct stat mine;
    if (::fstat(fd, &mine) != 0) return exception::Fail(PathError("stat", path, errno));
    if ((mine.st_uid != old->st_uid || mine.st_gid != old->st_gid) && ::fchown(fd, old->st_uid, old->st_gid) != 0) {
      ownerRefused = errno == EPERM;
      return exception::Fail(PathError("chown", path, errno));
    }
  }
  mode_t mode = old ? (old->st_mode & 07777) : (perm & 07777);
  while (::fchmod(fd, mode) != 0) {
    if (errno != EINTR) return exception::Fail(PathError("chmod", path, errno));
  }
  return {};
}

// Makes the rename itself durable; a failure here loses nothing that was
// promised, so it is not reported.
void syncFolder(const std::string& target) {
  std::string folder(folderOf(target));
  if (folder.empty()) folder = ".";
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) ::fsync(fd.get());
}

}  // namespace

exception::Status ReplaceFileAtomically(const std::string& path, std::string_view data, mode_t perm) {
  auto target = finalTarget(path);
  if (!target) return exception::Fail(target.error());

  std::optional<struct stat> old;
  if (struct stat st; ::stat(target->c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode) || isKernelPseudoFile(*target)) return WriteFile(path, data, perm);
    old = st;
  }

  // A termination signal waits until the temporary file is renamed or removed.
  DeferTermination defer;
  TempFile temp;
  if (!temp.Create(*target)) {
    // A folder that takes no new file (no write permission, read-only,
    // immutable) may still hold a writable file: rewrite that in place, and
    // report its own error if that fails too.
    if (cannotCreateBeside(errno)) return WriteFile(path, data, perm);
    return exception::Fail(PathError("open", path, errno));
  }
  if (auto st = WriteAll(temp.fd(), data, path); !st) return st;
  bool ownerRefused = false;
  if (auto st = copyAttributes(temp.fd(), path, old, perm, ownerRefused); !st) {
    // Without the right to give the new file the old one's owner, only the
    // old file itself keeps it.
    if (ownerRefused) return WriteFile(path, data, perm);
    return st;
  }
  if (::fsync(temp.fd()) != 0) return exception::Fail(PathError("sync", path, errno));
  if (auto st = temp.Close(path); !st) return st;
  if (::rename(temp.name().c_str(), target->c_str()) != 0) return exception::Fail(PathError("rename", path, errno));
  temp.Commit();
  syncFolder(*target);
  return {};
}

}  // namespace util
