#include "common/runtime/util/command.h"

#include <poll.h>
#include <signal.h>

#include <array>
#include <memory>
#include <utility>

#include "common/runtime/util/child.h"
#include "common/runtime/util/collect.h"
#include "common/runtime/util/pipe.h"
#include "common/runtime/util/spawn.h"
#include "common/runtime/util/termination.h"

namespace util {

namespace {

using Clock = std::chrono::steady_clock;

// Large reads keep the number of system calls per megabyte small.
constexpr std::size_t kReadChunk = std::size_t{256} << 10;
// After a kill, what a process outside the group may still be writing is
// read only up to this much per stream; it cannot hold the run open.
constexpr std::size_t kDrainLimit = std::size_t{4} << 20;
// Once the started process has exited, how long a process it left behind may
// keep its output streams open before we stop reading; it is left running.
constexpr auto kExitGrace = std::chrono::seconds(2);
// After a termination signal, how long the child's group has to end on
// SIGTERM before it gets SIGKILL.
constexpr auto kTerminationGrace = std::chrono::seconds(2);
// Without pidfd the child's exit is looked for this often.
constexpr auto kExitCheckStep = std::chrono::milliseconds(50);

enum class RunEnd { StreamsClosed, DeadlinePassed, GraceEnded, Terminated };

Clock::time_point earliest(Clock::time_point a, const std::optional<Clock::time_point>& b) {
  return b && *b < a ? *b : a;
}

// Reads the child's streams until they close, the deadline passes, a
// termination signal is caught, or the child has been gone for the grace
// while something it left behind holds a stream open.
// After the streams closed: waits for the child to end, a termination signal
// or the deadline.
RunEnd awaitExit(Child& child, const std::optional<Clock::time_point>& deadline, const TerminationWatch& watch) {
  for (;;) {
    if (CaughtTermination() != 0) return RunEnd::Terminated;
    if (child.HasExited()) return RunEnd::StreamsClosed;
    std::optional<Clock::time_point> wakeAt = deadline;
    if (child.ExitFd() < 0) wakeAt = earliest(Clock::now() + kExitCheckStep, deadline);
    if (wakeAt && Clock::now() >= *wakeAt) {
      if (deadline && Clock::now() >= *deadline) return RunEnd::DeadlinePassed;
      continue;
    }
    std::array<pollfd, 2> fds{pollfd{child.ExitFd(), POLLIN, 0}, pollfd{watch.Fd(), POLLIN, 0}};
    timespec ts{};
    if (wakeAt) ts = ToTimespec(*wakeAt - Clock::now());
    (void)::ppoll(fds.data(), fds.size(), wakeAt ? &ts : nullptr, nullptr);
  }
}

RunEnd collectRun(Child& child, std::span<OutputStream*> active, const std::optional<Clock::time_point>& deadline,
                  const TerminationWatch& watch, std::span<char> chunk) {
  std::optional<Clock::time_point> until = deadline;
  bool exited = false;
  for (;;) {
    std::optional<Clock::time_point> wakeAt = until;
    if (!exited && child.ExitFd() < 0) wakeAt = earliest(Clock::now() + kExitCheckStep, until);
    std::array<int, 2> wake{exited ? -1 : child.ExitFd(), watch.Fd()};
    CollectEnd end = Collect(active, wakeAt, chunk, wake);
    if (end == CollectEnd::StreamsClosed) return awaitExit(child, deadline, watch);
    if (CaughtTermination() != 0) return RunEnd::Terminated;
    if (deadline && Clock::now() >= *deadline) return RunEnd::DeadlinePassed;
    if (exited && Clock::now() >= *until) return RunEnd::GraceEnded;
    if (!exited && child.HasExited()) {
      exited = true;
      until = earliest(Clock::now() + kExitGrace, deadline);
    }
  }
}

}  // namespace

CommandResult RunCommand(const CommandOptions& options) {
  TerminationWatch termination;
  CommandResult result;
  auto finish = [&]() -> CommandResult {
    result.deadlineExceeded = options.deadline && Clock::now() >= *options.deadline;
    return std::move(result);
  };
  auto fail = [&](const exception::Error& error) {
    result.error = error;
    return finish();
  };

  auto path = LookPath(options.program);
  if (!path) return fail(path.error());
  if (options.deadline && Clock::now() >= *options.deadline) {
    return fail(exception::Error("deadline passed before the command started"));
  }

  OutputStream out(options.maxCaptureBytes);
  OutputStream err(options.maxCaptureBytes);
  std::optional<Pipe> outPipe;
  if (options.captureStdout) {
    auto p = OpenPipe();
    if (!p) return fail(p.error());
    outPipe = std::move(*p);
  }
  auto errPipe = OpenPipe();
  if (!errPipe) return fail(errPipe.error());

  auto pid = Spawn(SpawnRequest{.path = *path,
                                .program = options.program,
                                .args = options.args,
                                .stdoutFd = outPipe ? outPipe->write.get() : -1,
                                .stderrFd = errPipe->write.get(),
                                // the kill at the deadline takes the whole group
                                .ownGroup = options.deadline.has_value()});
  if (!pid) return fail(pid.error());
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
  std::array<OutputStream*, 2> streams{&out, &err};
  std::span<OutputStream*> active(streams);
  if (!options.captureStdout) active = active.subspan(1);

  std::optional<exception::Result<int>> status;
  switch (collectRun(child, active, options.deadline, termination, chunkSpan)) {
    case RunEnd::StreamsClosed:
    case RunEnd::GraceEnded:
      status = child.Wait();
      break;
    case RunEnd::Terminated:
      result.terminatedBy = CaughtTermination();
      child.Signal(SIGTERM);
      (void)child.WaitExitUntil(Clock::now() + kTerminationGrace);
      break;
    case RunEnd::DeadlinePassed:
      break;
  }
  if (!status) {
    // The group goes while the child is still unreaped, so its id names only it.
    child.Kill();
    status = child.Wait();
  }
  // Whatever still holds a stream open (a process that left the group, a
  // daemon the child started) must not hold the run: take what is in the
  // pipes now and stop.
  for (OutputStream* s : active) s->Drain(chunkSpan, kDrainLimit);

  result.error = *status ? WaitStatusError(**status) : status->error();
  if (!result.error) result.error = out.error ? out.error : err.error;
  result.standardOutput = out.buffer.Take();
  result.standardError = err.buffer.Take();
  return finish();
}

}  // namespace util
