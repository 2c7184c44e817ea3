#include "common/runtime/util/spawn.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "common/runtime/util/inherited_signals.h"
#include "common/runtime/util/path_error.h"

extern char** environ;

namespace util {

namespace {

// posix_spawn cannot give the child a parent-death signal, so the child is
// made the way posix_spawn makes it: a clone that shares our memory and
// suspends us until it has called exec. Between the clone and the exec the
// child may only make system calls, and everything it needs is prepared here.
struct ChildPlan {
  const char* path;
  char** argv;
  int stdoutFd;
  int stderrFd;
  bool ownGroup;
  pid_t parent;
  ChildSignals signals;
  int error = 0;  // the errno of the step that failed, written by the child
};

// The child runs a few system calls on it, no library code that allocates.
constexpr std::size_t kChildStack = 64 * 1024;

// The child's frames must not poison shadow memory of a stack that is
// unmapped afterwards, and its first frame never returns to clean up.
#define CHILD_CODE [[gnu::no_sanitize_address]]

CHILD_CODE [[noreturn]] void childFails(ChildPlan& plan) {
  plan.error = errno != 0 ? errno : EINVAL;
  _exit(127);
}

// No handler of ours may run in the child: it would run on our memory. The
// signals to default and ignored ones stay as planned; exec resets the rest.
CHILD_CODE void resetHandlers(const sigset_t& defaults) {
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP) continue;
    struct sigaction now = {};
    if (sigismember(&defaults, sig) == 1 ||
        (sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_IGN && now.sa_handler != SIG_DFL)) {
      sigaction(sig, &dfl, nullptr);
    }
  }
}

// Makes `from` the child's descriptor `to`; when it is that one already, lets
// it survive the exec.
CHILD_CODE bool place(int from, int to) {
  if (from == to) return fcntl(to, F_SETFD, 0) == 0;
  return dup2(from, to) == to;
}

CHILD_CODE bool placeNull(int to, int flags) {
  int fd = open("/dev/null", flags | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = place(fd, to);
  if (fd != to) close(fd);
  return ok;
}

CHILD_CODE int childMain(void* arg) {
  auto& plan = *static_cast<ChildPlan*>(arg);
  resetHandlers(plan.signals.defaults);
  if (plan.ownGroup && setpgid(0, 0) != 0) childFails(plan);
  // A plugin killed outright takes the script with it. The signal follows
  // the thread that made the child, which is the one serving the request.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) childFails(plan);
  // We may have died before the signal was armed.
  if (getppid() != plan.parent) {
    errno = ESRCH;
    childFails(plan);
  }
  if (!placeNull(STDIN_FILENO, O_RDONLY)) childFails(plan);
  if (!(plan.stdoutFd >= 0 ? place(plan.stdoutFd, STDOUT_FILENO) : placeNull(STDOUT_FILENO, O_WRONLY))) {
    childFails(plan);
  }
  if (!place(plan.stderrFd, STDERR_FILENO)) childFails(plan);
  // Our own descriptors are close-on-exec; this also covers any that a
  // library opened without it.
  close_range(STDERR_FILENO + 1, ~0U, 0);
  if (sigprocmask(SIG_SETMASK, &plan.signals.mask, nullptr) != 0) childFails(plan);
  execve(plan.path, plan.argv, environ);
  childFails(plan);
}

#undef CHILD_CODE

}  // namespace

exception::Result<pid_t> Spawn(const SpawnRequest& request) {
  auto failure = [&](int rc) { return exception::Fail("fork/exec " + request.path + ": " + LowerErrnoText(rc)); };

  std::vector<char*> argv;
  argv.reserve(request.args.size() + 2);
  argv.push_back(const_cast<char*>(request.program.c_str()));
  for (const std::string& arg : request.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  ChildPlan plan{.path = request.path.c_str(),
                 .argv = argv.data(),
                 .stdoutFd = request.stdoutFd,
                 .stderrFd = request.stderrFd,
                 .ownGroup = request.ownGroup,
                 .parent = getpid(),
                 .signals = SignalsForChild()};

  void* stack = mmap(nullptr, kChildStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return failure(errno);
  // Every signal stays pending until the child has reset our handlers.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  pid_t pid = clone(childMain, static_cast<char*>(stack) + kChildStack, CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
  int cloneError = errno;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  munmap(stack, kChildStack);

  if (pid < 0) return failure(cloneError);
  if (plan.error != 0) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return failure(plan.error);
  }
  return pid;
}

}  // namespace util
