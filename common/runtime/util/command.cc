#include "common/runtime/util/command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <utility>

#include "common/runtime/util/io.h"
#include "common/runtime/util/memory.h"

extern char** environ;

namespace util {
namespace {

using Clock = std::chrono::steady_clock;

// Large reads keep the number of system calls per megabyte small.
constexpr std::size_t kReadChunk = std::size_t{256} << 10;
// A bigger pipe lets a fast writer run longer between our reads.
constexpr int kPipeSize = 1 << 20;
// After a kill, what a process outside the group may still be writing is
// read only up to this much per stream; it cannot hold the run open.
constexpr std::size_t kDrainLimit = std::size_t{4} << 20;

std::string LowerText(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// System error texts as the run errors word them: "permission denied".
std::string SysText(int err) { return LowerText(ErrnoText(err)); }

// A program name as an error quotes it: in double quotes, with escapes.
std::string Quote(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 0xf];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.fd_, -1));
    return *this;
  }
  ~UniqueFd() { Reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// A pipe whose ends are close-on-exec and, should the plugin run with a
// standard stream closed, never take descriptor 0, 1 or 2: the child's file
// actions would otherwise overwrite them before they are used.
struct Pipe {
  UniqueFd read, write;
};

exception::Status LiftAboveStandard(UniqueFd& fd) {
  if (fd.get() > STDERR_FILENO) return {};
  int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (moved < 0) return exception::Fail("pipe: " + SysText(errno));
  fd.Reset(moved);
  return {};
}

exception::Result<Pipe> OpenPipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return exception::Fail("pipe: " + SysText(errno));
  Pipe pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
  if (auto s = LiftAboveStandard(pipe.read); !s) return exception::Fail(s.error());
  if (auto s = LiftAboveStandard(pipe.write); !s) return exception::Fail(s.error());
  // Only our end is non-blocking: the child expects ordinary blocking writes.
  int flags = ::fcntl(pipe.read.get(), F_GETFL);
  if (flags < 0 || ::fcntl(pipe.read.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
    return exception::Fail("pipe: " + SysText(errno));
  }
  (void)::fcntl(pipe.read.get(), F_SETPIPE_SZ, kPipeSize);  // a hint; the default works too
  return pipe;
}

// Keeps everything up to the cap. Past it, the first half of the cap stays in
// place and the second half of the same buffer becomes a ring that holds the
// last bytes, so memory stays at the cap however much arrives.
class CappedBuffer {
 public:
  explicit CappedBuffer(std::size_t cap) : cap_(cap), headCap_(cap / 2), tailCap_(cap - cap / 2) {}

  void Append(std::string_view data) {
    total_ += data.size();
    if (overflowed_) {
      PushTail(data);
    } else if (data.size() <= cap_ - kept_.size()) {
      Grow(kept_.size() + data.size());
      kept_.append(data);
    } else {
      Overflow(data);
    }
  }

  std::string Take() {
    if (!overflowed_) return std::move(kept_);
    // Unroll the ring behind the marker: oldest bytes first.
    // In place: a copy of the ring would cost up to half the cap again.
    std::string marker = "\n[... " + std::to_string(total_ - cap_) + " bytes left out ...]\n";
    char* ring = kept_.data() + headCap_;
    std::rotate(ring, ring + ringStart_, ring + tailCap_);
    kept_.resize(cap_ + marker.size());
    ring = kept_.data() + headCap_;
    std::memmove(ring + marker.size(), ring, tailCap_);
    std::memcpy(ring, marker.data(), marker.size());
    return std::move(kept_);
  }

 private:
  static constexpr std::size_t kLargeOutput = std::size_t{1} << 20;
  static constexpr std::size_t kMarkerRoom = 64;

  // Small outputs grow like a string would. Past kLargeOutput the whole cap
  // is reserved at once: that costs address space only, since pages become
  // resident as they are written, and it spares the copies and fresh page
  // faults of each doubling, which dominate the cost of a large output.
  void Grow(std::size_t needed) {
    if (needed <= kept_.capacity()) return;
    std::size_t full = cap_ + kMarkerRoom;
    bool large = needed > kLargeOutput;
    kept_.reserve(large ? full : std::min(std::max(needed, 2 * kept_.capacity()), full));
    if (large) util::PreferHugePages(kept_.data() + kept_.size(), kept_.capacity() - kept_.size());
  }

  void Overflow(std::string_view data) {
    overflowed_ = true;
    if (kept_.size() < headCap_) {
      std::size_t take = headCap_ - kept_.size();
      kept_.append(data.substr(0, take));
      data.remove_prefix(take);
    }
    // What lies past the head already is the start of the ring.
    std::size_t inRing = kept_.size() - headCap_;
    Grow(cap_ + kMarkerRoom);
    kept_.resize(cap_);
    ringStart_ = tailCap_ == 0 ? 0 : inRing % tailCap_;
    PushTail(data);
  }

  // The ring is full from the moment of overflow on (more than the cap has
  // arrived by then), so ringStart_ is both the oldest byte and the next
  // place to write.
  void PushTail(std::string_view data) {
    if (tailCap_ == 0) return;
    char* ring = kept_.data() + headCap_;
    if (data.size() >= tailCap_) {
      std::memcpy(ring, data.data() + data.size() - tailCap_, tailCap_);
      ringStart_ = 0;
      return;
    }
    std::size_t first = std::min(data.size(), tailCap_ - ringStart_);
    std::memcpy(ring + ringStart_, data.data(), first);
    std::memcpy(ring, data.data() + first, data.size() - first);
    ringStart_ = (ringStart_ + data.size()) % tailCap_;
  }

  std::size_t cap_, headCap_, tailCap_;
  std::string kept_;
  std::size_t ringStart_ = 0;
  std::uint64_t total_ = 0;
  bool overflowed_ = false;
};

struct SavedSignals {
  sigset_t defaults;  // signals whose disposition was the default at start
  sigset_t mask;
};

std::mutex gSignalsLock;
std::optional<SavedSignals> gSignals;

// The C library keeps the first real-time signals for its threads and has its
// spawn leave them ignored in the child (ignored survives exec) unless they
// are in the set of signals to reset. sigaddset refuses them, so their bits
// are set by hand. A freshly started program gets them at the default.
void AddLibraryReservedSignals(sigset_t& set) {
#if defined(__GLIBC__) && defined(__SIGRTMIN)
  constexpr int kBitsPerWord = 8 * sizeof(set.__val[0]);
  for (int sig = __SIGRTMIN; sig < SIGRTMIN; ++sig) {
    if (sigaddset(&set, sig) == 0) continue;
    set.__val[(sig - 1) / kBitsPerWord] |= 1UL << ((sig - 1) % kBitsPerWord);
  }
#else
  (void)set;
#endif
}

SavedSignals SignalsForChild() {
  {
    std::lock_guard lock(gSignalsLock);
    if (gSignals) return *gSignals;
  }
  SavedSignals now;
  sigemptyset(&now.defaults);
  sigaddset(&now.defaults, SIGPIPE);
  AddLibraryReservedSignals(now.defaults);
  pthread_sigmask(SIG_BLOCK, nullptr, &now.mask);
  return now;
}

// Owns a started child until it is reaped; on any early way out the child is
// killed and reaped so that no zombie is left.
class Child {
 public:
  Child(pid_t pid, bool ownGroup) : pid_(pid), ownGroup_(ownGroup) {}
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (reaped_) return;
    Kill();
    (void)Reap(pid_);
  }

  pid_t pid() const { return pid_; }

  // While the child is unreaped its pid, and so its group id, cannot be
  // reused: the kill reaches only what we started.
  void Kill() {
    if (ownGroup_) ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
  }

  exception::Result<int> Wait() {
    auto status = Reap(pid_);
    reaped_ = true;  // even on error: ECHILD means there is nothing left to reap
    return status;
  }

  // Waits for the child to end, at most until `deadline`. Returns the wait
  // status, or nothing when the deadline came first.
  std::optional<exception::Result<int>> WaitUntil(Clock::time_point deadline) {
    // Through syscall(): this C library's header declares the wrapper without
    // C linkage.
    UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
    for (;;) {
      int status = 0;
      pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        reaped_ = true;
        return exception::Result<int>(status);
      }
      if (r < 0 && errno != EINTR) return Wait();
      auto left = deadline - Clock::now();
      if (left <= Clock::duration::zero()) return std::nullopt;
      if (pidfd) {
        pollfd fd{pidfd.get(), POLLIN, 0};
        timespec ts = ToTimespec(left);
        (void)::ppoll(&fd, 1, &ts, nullptr);
      } else {
        // Kernels without pidfd: look again a little later.
        timespec ts = ToTimespec(std::min<Clock::duration>(left, std::chrono::milliseconds(5)));
        ::nanosleep(&ts, nullptr);
      }
    }
  }

  static timespec ToTimespec(Clock::duration d) {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    if (ns < 0) ns = 0;
    return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  }

 private:
  pid_t pid_;
  bool ownGroup_;
  bool reaped_ = false;
};

struct SpawnParts {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  bool actionsReady = false, attrReady = false;
  ~SpawnParts() {
    if (actionsReady) posix_spawn_file_actions_destroy(&actions);
    if (attrReady) posix_spawnattr_destroy(&attr);
  }
};

exception::Result<pid_t> Spawn(const std::string& path, const CommandOptions& options,
                               const Pipe* out, const Pipe& err) {
  SpawnParts parts;
  if (int rc = posix_spawn_file_actions_init(&parts.actions); rc != 0) {
    return exception::Fail("fork/exec " + path + ": " + SysText(rc));
  }
  parts.actionsReady = true;
  if (int rc = posix_spawnattr_init(&parts.attr); rc != 0) {
    return exception::Fail("fork/exec " + path + ": " + SysText(rc));
  }
  parts.attrReady = true;

  int rc = posix_spawn_file_actions_addopen(&parts.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (rc == 0) {
    rc = out ? posix_spawn_file_actions_adddup2(&parts.actions, out->write.get(), STDOUT_FILENO)
             : posix_spawn_file_actions_addopen(&parts.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&parts.actions, err.write.get(), STDERR_FILENO);
  // Our own descriptors are close-on-exec; this also covers any that a
  // library opened without it.
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&parts.actions, STDERR_FILENO + 1);

  SavedSignals signals = SignalsForChild();
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (options.deadline) flags |= POSIX_SPAWN_SETPGROUP;  // the kill at the deadline takes the whole group
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&parts.attr, &signals.defaults);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&parts.attr, &signals.mask);
  if (rc == 0) rc = posix_spawnattr_setpgroup(&parts.attr, 0);
  if (rc == 0) rc = posix_spawnattr_setflags(&parts.attr, flags);
  if (rc != 0) return exception::Fail("fork/exec " + path + ": " + SysText(rc));

  std::vector<char*> argv;
  argv.reserve(options.args.size() + 2);
  argv.push_back(const_cast<char*>(options.program.c_str()));
  for (const std::string& arg : options.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  rc = posix_spawn(&pid, path.c_str(), &parts.actions, &parts.attr, argv.data(), environ);
  if (rc != 0) return exception::Fail("fork/exec " + path + ": " + SysText(rc));
  return pid;
}

struct Stream {
  UniqueFd fd;
  CappedBuffer buffer;
  std::optional<exception::Error> error;

  // One read; closes the stream at its end or on a read error.
  void ReadOnce(std::span<char> chunk) {
    ssize_t n = ::read(fd.get(), chunk.data(), chunk.size());
    if (n > 0) {
      buffer.Append(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
    } else if (n == 0) {
      fd.Reset();
    } else if (errno != EINTR && errno != EAGAIN) {
      error = exception::Error("read: " + SysText(errno));
      fd.Reset();
    }
  }

  // Reads what is buffered now, up to `limit` bytes, then closes.
  void Drain(std::span<char> chunk, std::size_t limit) {
    std::size_t taken = 0;
    while (fd && taken < limit) {
      ssize_t n = ::read(fd.get(), chunk.data(), std::min(chunk.size(), limit - taken));
      if (n > 0) {
        buffer.Append(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
        taken += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        break;
      }
    }
    fd.Reset();
  }
};

// Reads both streams until both close or the deadline passes. Returns false
// when the deadline passed first.
bool Collect(std::span<Stream*> streams, const std::optional<Clock::time_point>& deadline,
             std::span<char> chunk) {
  for (;;) {
    std::array<pollfd, 2> fds{};
    std::array<Stream*, 2> polled{};
    nfds_t n = 0;
    for (Stream* s : streams) {
      if (!s->fd) continue;
      fds[n] = pollfd{s->fd.get(), POLLIN, 0};
      polled[n++] = s;
    }
    if (n == 0) return true;
    timespec ts{};
    timespec* timeout = nullptr;
    if (deadline) {
      auto left = *deadline - Clock::now();
      if (left <= Clock::duration::zero()) return false;
      ts = Child::ToTimespec(left);
      timeout = &ts;
    }
    int ready = ::ppoll(fds.data(), n, timeout, nullptr);
    if (ready < 0 && errno != EINTR) {
      // Cannot wait on the pipes any more; give up on them as on a read error.
      for (nfds_t i = 0; i < n; ++i) {
        polled[i]->error = exception::Error("poll: " + SysText(errno));
        polled[i]->fd.Reset();
      }
      return true;
    }
    for (nfds_t i = 0; ready > 0 && i < n; ++i) {
      if (fds[i].revents != 0) polled[i]->ReadOnce(chunk);
    }
  }
}

}  // namespace

void SaveInheritedSignals(std::initializer_list<int> changed) {
  SavedSignals saved;
  sigemptyset(&saved.defaults);
  // At exec every handler falls back to the default and an ignored signal
  // stays ignored, so a child sees the start state of every signal the plugin
  // leaves alone; only the ones it changes need a look.
  for (int sig : changed) {
    struct sigaction current {};
    if (::sigaction(sig, nullptr, &current) != 0) continue;
    bool ignored = !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN;
    if (!ignored) sigaddset(&saved.defaults, sig);
  }
  AddLibraryReservedSignals(saved.defaults);
  pthread_sigmask(SIG_BLOCK, nullptr, &saved.mask);
  std::lock_guard lock(gSignalsLock);
  gSignals = saved;
}

exception::Result<int> Reap(pid_t pid) {
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, 0);
    if (r == pid) return status;
    if (r < 0 && errno == EINTR) continue;
    return exception::Fail("wait: " + SysText(r < 0 ? errno : ECHILD));
  }
}

std::optional<exception::Error> WaitStatusError(int status) {
  // The words of the usual signal descriptions, in lower case.
  static constexpr std::array<std::string_view, 32> kNames = {
      "",
      "hangup",
      "interrupt",
      "quit",
      "illegal instruction",
      "trace/breakpoint trap",
      "aborted",
      "bus error",
      "floating point exception",
      "killed",
      "user defined signal 1",
      "segmentation fault",
      "user defined signal 2",
      "broken pipe",
      "alarm clock",
      "terminated",
      "stack fault",
      "child exited",
      "continued",
      "stopped (signal)",
      "stopped",
      "stopped (tty input)",
      "stopped (tty output)",
      "urgent I/O condition",
      "CPU time limit exceeded",
      "file size limit exceeded",
      "virtual timer expired",
      "profiling timer expired",
      "window changed",
      "I/O possible",
      "power failure",
      "bad system call",
  };
  if (WIFEXITED(status)) {
    int code = WEXITSTATUS(status);
    if (code == 0) return std::nullopt;
    return exception::Error("exit status " + std::to_string(code));
  }
  if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    std::string name = sig > 0 && sig < static_cast<int>(kNames.size())
                           ? std::string(kNames[static_cast<std::size_t>(sig)])
                           : "signal " + std::to_string(sig);
    return exception::Error("signal: " + name);
  }
  return exception::Error("wait status " + std::to_string(status));
}

namespace {

// 0 when `path` is a file this process may execute, else the reason.
int CheckExecutable(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0) return 0;
  if (errno != ENOSYS && errno != EPERM) return errno;
  return (st.st_mode & 0111) != 0 ? 0 : EACCES;
}

std::string DefaultSearchPath() {
  std::size_t n = ::confstr(_CS_PATH, nullptr, 0);
  if (n == 0) return "/bin:/usr/bin";
  std::string path(n, '\0');
  ::confstr(_CS_PATH, path.data(), n);
  path.resize(n - 1);
  return path;
}

}  // namespace

exception::Result<std::string> LookPath(std::string_view program) {
  std::string name(program);
  if (name.find('/') != std::string::npos) {
    int err = CheckExecutable(name);
    if (err == 0) return name;
    return exception::Fail("exec: " + Quote(name) + ": " + SysText(err));
  }
  const char* env = ::getenv("PATH");
  std::string search = env != nullptr ? std::string(env) : DefaultSearchPath();
  std::string_view rest = search;
  for (;;) {
    std::size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    std::string candidate = (dir.empty() ? std::string(".") : std::string(dir)) + "/" + name;
    if (CheckExecutable(candidate) == 0) return candidate;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return exception::Fail("exec: " + Quote(name) + ": executable file not found in $PATH");
}

CommandResult RunCommand(const CommandOptions& options) {
  CommandResult result;
  auto finish = [&]() -> CommandResult {
    result.deadlineExceeded = options.deadline && Clock::now() >= *options.deadline;
    return std::move(result);
  };

  auto path = LookPath(options.program);
  if (!path) {
    result.error = path.error();
    return finish();
  }
  if (options.deadline && Clock::now() >= *options.deadline) {
    result.error = exception::Error("deadline passed before the command started");
    return finish();
  }

  Stream out{{}, CappedBuffer(options.maxCaptureBytes), {}};
  Stream err{{}, CappedBuffer(options.maxCaptureBytes), {}};
  std::optional<Pipe> outPipe;
  if (options.captureStdout) {
    auto p = OpenPipe();
    if (!p) {
      result.error = p.error();
      return finish();
    }
    outPipe = std::move(*p);
  }
  auto errPipe = OpenPipe();
  if (!errPipe) {
    result.error = errPipe.error();
    return finish();
  }

  auto pid = Spawn(*path, options, outPipe ? &*outPipe : nullptr, *errPipe);
  if (!pid) {
    result.error = pid.error();
    return finish();
  }
  Child child(*pid, options.deadline.has_value());
  // Only the child may hold the write ends, or the streams would never end.
  if (outPipe) {
    outPipe->write.Reset();
    out.fd = std::move(outPipe->read);
  }
  errPipe->write.Reset();
  err.fd = std::move(errPipe->read);

  auto chunk = std::make_unique_for_overwrite<char[]>(kReadChunk);
  std::span<char> chunkSpan(chunk.get(), kReadChunk);
  std::array<Stream*, 2> streams{&out, &err};
  std::span<Stream*> active(streams);
  if (!options.captureStdout) active = active.subspan(1);

  bool inTime = Collect(active, options.deadline, chunkSpan);
  std::optional<exception::Result<int>> status;
  if (inTime) status = options.deadline ? child.WaitUntil(*options.deadline) : child.Wait();
  if (!status) {
    child.Kill();
    status = child.Wait();
    // A process that left the group may keep a stream open for ever: take
    // what is in the pipes now and stop.
    for (Stream* s : active) s->Drain(chunkSpan, kDrainLimit);
  }

  if (!*status) {
    result.error = status->error();
  } else {
    result.error = WaitStatusError(**status);
  }
  if (!result.error) result.error = out.error ? out.error : err.error;
  result.standardOutput = out.buffer.Take();
  result.standardError = err.buffer.Take();
  return finish();
}

}  // namespace util
