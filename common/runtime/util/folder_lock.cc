/*
 * Opens the folder itself without following a link and takes an exclusive flock without waiting.
 * It then checks with fstat that the folder was not removed meanwhile, and hands the descriptor to
 * the returned lock.
 */
#include "common/runtime/util/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

#include "common/runtime/util/path_error.h"

namespace util {

exception::Result<FolderLock> FolderLock::TryLock(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return exception::Fail(PathError("open", path, errno));
  int rc;
  // A call cut short by a signal is retried; other errors are reported.
  while ((rc = ::flock(fd.get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (rc != 0) return exception::Fail(PathError("flock", path, errno));
  // Whoever held it before may have removed the folder meanwhile.
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return exception::Fail(PathError("lock", path, errno));
  if (st.st_nlink == 0) return exception::Fail(PathError("lock", path, ENOENT));
  return FolderLock(std::move(fd));
}

}  // namespace util
