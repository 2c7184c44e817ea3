#include "common/runtime/util/spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include "common/runtime/util/inherited_signals.h"
#include "common/runtime/util/path_error.h"

extern char** environ;

namespace util {

namespace {

struct SpawnParts {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  bool actionsReady = false, attrReady = false;
  ~SpawnParts() {
    if (actionsReady) posix_spawn_file_actions_destroy(&actions);
    if (attrReady) posix_spawnattr_destroy(&attr);
  }
};

int AddFileActions(posix_spawn_file_actions_t& actions, const SpawnRequest& request) {
  int rc = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (rc == 0) {
    rc = request.stdoutFd >= 0 ? posix_spawn_file_actions_adddup2(&actions, request.stdoutFd, STDOUT_FILENO)
                               : posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions, request.stderrFd, STDERR_FILENO);
  // Our own descriptors are close-on-exec; this also covers any that a
  // library opened without it.
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  return rc;
}

int SetAttributes(posix_spawnattr_t& attr, bool ownGroup) {
  ChildSignals signals = SignalsForChild();
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (ownGroup) flags |= POSIX_SPAWN_SETPGROUP;
  int rc = posix_spawnattr_setsigdefault(&attr, &signals.defaults);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&attr, &signals.mask);
  if (rc == 0) rc = posix_spawnattr_setpgroup(&attr, 0);
  if (rc == 0) rc = posix_spawnattr_setflags(&attr, flags);
  return rc;
}

}  // namespace

exception::Result<pid_t> Spawn(const SpawnRequest& request) {
  auto failure = [&](int rc) { return exception::Fail("fork/exec " + request.path + ": " + LowerErrnoText(rc)); };
  SpawnParts parts;
  if (int rc = posix_spawn_file_actions_init(&parts.actions); rc != 0) return failure(rc);
  parts.actionsReady = true;
  if (int rc = posix_spawnattr_init(&parts.attr); rc != 0) return failure(rc);
  parts.attrReady = true;

  int rc = AddFileActions(parts.actions, request);
  if (rc == 0) rc = SetAttributes(parts.attr, request.ownGroup);
  if (rc != 0) return failure(rc);

  std::vector<char*> argv;
  argv.reserve(request.args.size() + 2);
  argv.push_back(const_cast<char*>(request.program.c_str()));
  for (const std::string& arg : request.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  rc = posix_spawn(&pid, request.path.c_str(), &parts.actions, &parts.attr, argv.data(), environ);
  if (rc != 0) return failure(rc);
  return pid;
}

}  // namespace util
