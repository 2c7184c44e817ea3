/*
 * Death tests check that DeferTermination holds a raised SIGTERM until its scope closes and then
 * lets it kill the process. They also check that a signal raised after the scope keeps its default
 * effect, and how SignalName names known and unnamed numbers.
 */
#include "common/runtime/util/termination.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>

namespace util {
namespace {

// The regex requires stderr to be exactly "step finished", so the process must die in the
// destructor, before the second line is printed.
TEST(DeferTermination, ASignalDuringTheStepEndsTheProcessOnceTheStepIsDone) {
  EXPECT_EXIT(
      {
        {
          DeferTermination defer;
          ::raise(SIGTERM);
          std::fputs("step finished\n", stderr);
        }
        std::fputs("after the step\n", stderr);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "^step finished\n$");
}

TEST(DeferTermination, OutsideTheStepTheSignalKeepsItsDefaultEffect) {
  EXPECT_EXIT(
      {
        { DeferTermination defer; }
        ::raise(SIGHUP);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGHUP), "");
}

TEST(SignalName, NamesAndNumbers) {
  EXPECT_EQ(SignalName(SIGTERM), "SIGTERM");
  EXPECT_EQ(SignalName(SIGHUP), "SIGHUP");
  EXPECT_EQ(SignalName(0), "signal 0");
}

}  // namespace
}  // namespace util
