// How fast the runner collects a child's output: the child writes 60 MB to
// standard output, and the rate is counted against this process's own CPU
// time (the work on the plugin's side), with the wall-clock rate beside it.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <string>

#include "common/runtime/util/command.h"

namespace {

constexpr std::int64_t kBytes = 60'000'000;

void BM_CollectStdout(benchmark::State& state) {
  util::CommandOptions options{.program = "head",
                               .args = {"-c", std::to_string(kBytes), "/dev/zero"}};
  for (auto _ : state) {
    util::CommandResult result = util::RunCommand(options);
    if (result.error || result.standardOutput.size() != static_cast<std::size_t>(kBytes)) {
      state.SkipWithError("the child's output did not arrive whole");
      break;
    }
    benchmark::DoNotOptimize(result.standardOutput.data());
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_CollectStdout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectStdout)->Name("BM_CollectStdout/wall")->UseRealTime()->Unit(benchmark::kMillisecond);

// The same through the cap: 60 MB into a 16 MiB cap keeps memory bounded
// while the pipe is still read to its end.
void BM_CollectStdoutCapped(benchmark::State& state) {
  util::CommandOptions options{.program = "head",
                               .args = {"-c", std::to_string(kBytes), "/dev/zero"}};
  options.maxCaptureBytes = std::size_t{16} << 20;
  for (auto _ : state) {
    util::CommandResult result = util::RunCommand(options);
    if (result.error) {
      state.SkipWithError("the run failed");
      break;
    }
    benchmark::DoNotOptimize(result.standardOutput.data());
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_CollectStdoutCapped)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
