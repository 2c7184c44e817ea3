#include "common/runtime/util/command.h"

#include <array>
#include <memory>
#include <utility>

#include "common/runtime/util/child.h"
#include "common/runtime/util/collect.h"
#include "common/runtime/util/pipe.h"
#include "common/runtime/util/spawn.h"

namespace util {

namespace {

using Clock = std::chrono::steady_clock;

// Large reads keep the number of system calls per megabyte small.
constexpr std::size_t kReadChunk = std::size_t{256} << 10;
// After a kill, what a process outside the group may still be writing is
// read only up to this much per stream; it cannot hold the run open.
constexpr std::size_t kDrainLimit = std::size_t{4} << 20;

}  // namespace

CommandResult RunCommand(const CommandOptions& options) {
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

  bool inTime = Collect(active, options.deadline, chunkSpan);
  std::optional<exception::Result<int>> status;
  if (inTime) status = options.deadline ? child.WaitUntil(*options.deadline) : child.Wait();
  if (!status) {
    child.Kill();
    status = child.Wait();
    // A process that left the group may keep a stream open for ever: take
    // what is in the pipes now and stop.
    for (OutputStream* s : active) s->Drain(chunkSpan, kDrainLimit);
  }

  result.error = *status ? WaitStatusError(**status) : status->error();
  if (!result.error) result.error = out.error ? out.error : err.error;
  result.standardOutput = out.buffer.Take();
  result.standardError = err.buffer.Take();
  return finish();
}

}  // namespace util
