// Cost of logging calls: one below the threshold, one accepted into a sink
// that drops the line, and one whose caller location needs a stack walk.
#include <benchmark/benchmark.h>

#include "common/runtime/logger/log.h"

namespace {

logger::Log& infoLogger() {
  static logger::Log log(
      [] {
        logger::Config c;
        c.ServiceName = "PATCHING-PLUGIN";
        c.LogLevel = logger::INFO;
        c.Destination = logger::DISCARD;
        return c;
      }(),
      "node7");
  return log;
}

void BM_SuppressedDebug(benchmark::State& state) {
  logger::Log& log = infoLogger();
  std::string id = "execution-42";
  for (auto _ : state) {
    log.Debug("a1b2c3", "Processing installation for execution ID: %s", id);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SuppressedDebug);

void BM_AcceptedInfo(benchmark::State& state) {
  logger::Log& log = infoLogger();
  std::string id = "execution-42";
  for (auto _ : state) {
    log.Info("a1b2c3", "Processing installation for execution ID: %s", id);
  }
}
BENCHMARK(BM_AcceptedInfo);

[[gnu::noinline]] void logForCallersCaller(logger::Log& log, const std::string& id) {
  log.InfoWithLevel("a1b2c3", 2, "Processing installation for execution ID: %s", id);
}

[[gnu::noinline]] void callHelper(logger::Log& log, const std::string& id) { logForCallersCaller(log, id); }

void BM_AcceptedInfoTwoLevelsUp(benchmark::State& state) {
  logger::Log& log = infoLogger();
  std::string id = "execution-42";
  callHelper(log, id);  // the first walk loads the debug information
  for (auto _ : state) {
    callHelper(log, id);
  }
}
BENCHMARK(BM_AcceptedInfoTwoLevelsUp);

}  // namespace

BENCHMARK_MAIN();
