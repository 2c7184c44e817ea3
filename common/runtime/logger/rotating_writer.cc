#include "common/runtime/logger/rotating_writer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <mutex>

#include "common/runtime/logger/backup_name.h"
#include "common/runtime/logger/file_ops.h"
#include "common/runtime/logger/log_cleanup.h"
#include "common/runtime/util/fs.h"
#include "common/runtime/util/path_error.h"
#include "common/runtime/util/unique_fd.h"

namespace logger {

namespace {

constexpr std::int64_t kMegabyte = 1048576;
constexpr std::int64_t kDefaultMaxSizeMB = 20;
constexpr mode_t kDirMode = 0744;
constexpr mode_t kNewFileMode = 0644;
// Rounds of "reopen, the file moved" one Write may go through before it gives
// up; more than one only when other processes rotate continuously.
constexpr int kMaxAttempts = 8;
// Backups named in the same millisecond take the next free one.
constexpr int kMaxNameTries = 1000;

std::int64_t limitBytes(std::int64_t megabytes) {
  if (megabytes <= 0) megabytes = kDefaultMaxSizeMB;
  if (megabytes > std::numeric_limits<std::int64_t>::max() / kMegabyte) {
    return std::numeric_limits<std::int64_t>::max();
  }
  return megabytes * kMegabyte;
}

// When a rotation is due: on opening, a write that brings the file to the
// limit rotates; once open, only one that takes it beyond the limit.
enum class Rule { kAlways, kReachesLimit, kExceedsLimit };

}  // namespace

struct RotatingFileWriter::State {
  explicit State(RotatingOptions options)
      : path(options.fileName),
        name(SplitLogFileName(options.fileName)),
        limit(limitBytes(options.maxSizeMB)),
        clock(options.clock),
        cleanUp(CleanUpPolicy{options.fileName, options.maxBackups, options.maxAgeDays, options.compress},
                options.clock) {}

  const std::string path;
  const LogFileName name;
  const std::int64_t limit;
  const std::function<Clock::time_point()> clock;
  CleanUpWorker cleanUp;

  std::mutex mu;  // guards `file` and serialises writing, rotating and closing
  util::UniqueFd file;  // the active file opened for appending; invalid while closed

  exception::Status write(std::string_view line);
  exception::Status appendWhole(std::string_view line, std::int64_t end);
  exception::Status open(std::int64_t length);
  exception::Status rotateOnOpening(util::UniqueFd held, bool appendable, std::int64_t length, Rule rule);
  exception::Status replace(const struct stat* old);
  exception::Result<bool> moveToBackup();
  exception::Status createActive(mode_t mode, const struct stat* previous);
  bool pathNames(int fd, struct stat* st) const;
  bool due(std::int64_t size, std::int64_t length, Rule rule) const;
};

bool RotatingFileWriter::State::due(std::int64_t size, std::int64_t length, Rule rule) const {
  // length <= limit, so limit - length cannot overflow.
  switch (rule) {
    case Rule::kAlways: return true;
    case Rule::kReachesLimit: return size >= limit - length;
    case Rule::kExceedsLimit: return size > limit - length;
  }
  return true;
}

// Whether the path still names the file open on `fd`; fills `st` from fd.
bool RotatingFileWriter::State::pathNames(int fd, struct stat* st) const {
  struct stat current;
  return ::fstat(fd, st) == 0 && ::stat(path.c_str(), &current) == 0 && SameFile(*st, current);
}

exception::Status RotatingFileWriter::State::write(std::string_view line) {
  auto length = static_cast<std::int64_t>(line.size());
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    if (!file.valid()) {
      if (auto opened = open(length); !opened) return opened;
      if (!file.valid()) continue;  // another process rotated meanwhile
    }
    // Under the lock no other process can rename the file or append to it
    // between the checks and this append, so the line reaches the file the
    // path names and the size rule holds across processes.
    FileLock locked(file.get(), LOCK_EX);
    struct stat st;
    if (!pathNames(file.get(), &st)) {
      locked.Unlock();
      file.Reset();
      continue;
    }
    if (due(st.st_size, length, Rule::kExceedsLimit)) {
      // Rotating under the lock that saw the file full: no other process can
      // rotate it too.
      util::UniqueFd old = std::move(file);
      auto replaced = replace(&st);
      locked.Unlock();  // before `old` closes, while its number is still ours
      old.Reset();
      if (!replaced) return replaced;
      continue;
    }
    return appendWhole(line, st.st_size);
  }
  return exception::Fail("write " + path + ": the file keeps being replaced");
}

// Appends `line` at `end`, the file's size seen under the lock. A short write
// (a full disk, a file size limit) is taken back, so the file never holds a
// part of a line that the next line would be glued to.
exception::Status RotatingFileWriter::State::appendWhole(std::string_view line, std::int64_t end) {
  auto written = util::WriteAll(file.get(), line, path);
  if (!written) {
    while (::ftruncate(file.get(), end) != 0 && errno == EINTR) {
    }
  }
  return written;
}

exception::Status RotatingFileWriter::State::open(std::int64_t length) {
  cleanUp.PostIfDue();
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return exception::Fail(util::PathError("stat", path, errno));
    if (auto made = util::MkdirAll(name.dir, kDirMode); !made) return made;
    return createActive(kNewFileMode, nullptr);
  }
  auto appendable = util::OpenFile(path, O_WRONLY | O_APPEND);
  if (appendable && !due(st.st_size, length, Rule::kReachesLimit)) {
    file = std::move(*appendable);
    return {};
  }
  if (appendable) return rotateOnOpening(std::move(*appendable), true, length, Rule::kReachesLimit);
  // Not writable: rotate it away, locked through a read-only descriptor when
  // one can be had.
  auto readable = util::OpenFile(path, O_RDONLY);
  return rotateOnOpening(readable ? std::move(*readable) : util::UniqueFd(), false, length, Rule::kAlways);
}

// Rotates the file `held` has open (or, when `held` is invalid, whatever the
// path names). Under the lock the path and the rule are checked again: when
// another process has rotated the file meanwhile, nothing is done and `file`
// stays closed, so the caller opens the new one.
exception::Status RotatingFileWriter::State::rotateOnOpening(util::UniqueFd held, bool appendable, std::int64_t length,
                                                             Rule rule) {
  FileLock exclusive(held.get(), LOCK_EX);
  struct stat old;
  exception::Status status;
  if (!held.valid()) {
    if (::stat(path.c_str(), &old) == 0) {
      status = replace(&old);
    } else {
      status = errno == ENOENT ? replace(nullptr) : exception::Fail(util::PathError("stat", path, errno));
    }
  } else if (pathNames(held.get(), &old)) {
    if (due(old.st_size, length, rule)) {
      status = replace(&old);
    } else if (appendable) {
      file = std::move(held);  // shrunk meanwhile: keep using it
    }
  }
  exclusive.Unlock();
  return status;
}

// Moves the active file (described by `old`, or missing when null) to its
// backup name and makes a new, empty active file `file`. The caller holds the
// lock of the old file.
exception::Status RotatingFileWriter::State::replace(const struct stat* old) {
  if (auto made = util::MkdirAll(name.dir, kDirMode); !made) return made;
  bool exists = old != nullptr;
  if (exists) {
    auto moved = moveToBackup();
    if (!moved) return std::unexpected(moved.error());
    exists = *moved;
  }
  auto created = exists ? createActive(old->st_mode & 07777, old) : createActive(kNewFileMode, nullptr);
  if (!created) return created;
  cleanUp.Post();
  return {};
}

// Renames the active file to its backup name; false when it has vanished.
exception::Result<bool> RotatingFileWriter::State::moveToBackup() {
  Clock::time_point at = clock ? clock() : Clock::now();
  for (int i = 0; i < kMaxNameTries; ++i, at += std::chrono::milliseconds(1)) {
    std::string backup = BackupPath(name, at);
    if (RenameNoReplace(path, backup) == 0) return true;
    if (errno == ENOENT) return false;
    // Never replace an older backup: that would lose its lines.
    if (errno != EEXIST) return exception::Fail(util::PathError("rename", path, errno));
  }
  return exception::Fail("rename " + path + ": no free backup name");
}

// Creates the active file and makes it `file`. With `previous`, the new file
// takes its permission bits, owner and group.
exception::Status RotatingFileWriter::State::createActive(mode_t mode, const struct stat* previous) {
  util::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (!fd.valid()) {
    if (errno != EEXIST) return exception::Fail(util::PathError("open", path, errno));
    // Another process found no file while this one rotated, and created it.
    auto existing = util::OpenFile(path, O_WRONLY | O_APPEND);
    if (!existing) return std::unexpected(existing.error());
    fd = std::move(*existing);
    if (previous) ::fchmod(fd.get(), mode);
  }
  if (previous) {
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return exception::Fail(util::PathError("stat", path, errno));
    if ((st.st_uid != previous->st_uid || st.st_gid != previous->st_gid) &&
        ::fchown(fd.get(), previous->st_uid, previous->st_gid) != 0) {
      return exception::Fail(util::PathError("chown", path, errno));
    }
  }
  file = std::move(fd);
  return {};
}

RotatingFileWriter::RotatingFileWriter(RotatingOptions options)
    : state_(std::make_unique<State>(std::move(options))) {}

RotatingFileWriter::~RotatingFileWriter() {
  std::lock_guard lock(state_->mu);
  state_->file.Reset();
}

exception::Status RotatingFileWriter::Write(std::string_view line) {
  std::lock_guard lock(state_->mu);
  if (static_cast<std::int64_t>(line.size()) > state_->limit) {
    return exception::Fail("write " + state_->path + ": a line of " + std::to_string(line.size()) +
                           " bytes is longer than the size limit of " + std::to_string(state_->limit) + " bytes");
  }
  return state_->write(line);
}

exception::Status RotatingFileWriter::Close() {
  std::lock_guard lock(state_->mu);
  return state_->file.Close(state_->path);
}

void RotatingFileWriter::WaitForCleanUp() { state_->cleanUp.WaitIdle(); }

}  // namespace logger
