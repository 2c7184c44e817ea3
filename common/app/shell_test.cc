/*
 * Drives the shell that NewApp builds from test metadata, over captured output, error and version
 * streams. It uses a recording main action and an exit hook that only stores the code. Table cases
 * cover help and version flags, the help command, command dispatch, passing positionals through,
 * bad flags and unknown help topics. Death tests check the default exit status, and the exact help
 * texts are compared last.
 */
#include "common/app/shell.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/app/app.h"
#include "common/app/metadata.h"

namespace app {
namespace {

// Records whether Close was called, which tells the tests whether the Version command ran.
class StringWriter final : public util::WriteCloser {
 public:
  exception::Status Write(std::string_view data) override {
    text.append(data);
    return {};
  }
  exception::Status Close() override {
    closed = true;
    return {};
  }
  std::string text;
  bool closed = false;
};

// Only StringFileInfo is filled; the numeric versions, times and SHA keep their zero values.
Metadata testMetadata() {
  Metadata m;
  m.StringFileInfo = {.Description = "Patching plugin for managed Linux devices",
                      .Copyright = "Copyright (c) Example",
                      .Filename = "patching-plugin",
                      .ProductVersion = "1.0.0.0",
                      .ProductName = "Patching Plugin"};
  return m;
}

// The plugin's shell over captured streams, with a main action and an exit
// hook that record what happened instead of acting.
struct ShellRun {
  StringWriter out, err, versionOut;
  std::optional<std::vector<std::string>> actionArgs;
  std::optional<int> exitCode;
  App shell;

  // versionOut is declared before shell, so it is constructed when NewApp receives it; the Version
  // command writes to and closes it, not out.
  ShellRun() : shell(NewApp(testMetadata(), versionOut)) {
    shell.Writer = &out;
    shell.ErrWriter = &err;
    // Recording instead of exiting lets the unknown-topic path return its error to the test.
    shell.Exiter = [this](int code) { exitCode = code; };
    shell.Action = [this](const std::vector<std::string>& args) -> exception::Status {
      actionArgs = args;
      return {};
    };
  }

  exception::Status Run(std::vector<std::string> args) {
    // A program name is prepended because Run skips args[0].
    args.insert(args.begin(), "./patching-plugin");
    return shell.Run(args);
  }

  const Command& versionCommand() const { return shell.Commands.at(0); }
};

TEST(Shell, HelpVersionAndCommandsPrintWithoutRunningTheMainAction) {
  enum Output { kAppHelp, kVersionLine, kVersionCommandHelp, kNothing };
  struct Case {
    std::vector<std::string> args;
    Output want;
  };
  const Case cases[] = {
      {{"-h"}, kAppHelp},
      {{"--help"}, kAppHelp},
      {{"-help"}, kAppHelp},
      {{"--help=true"}, kAppHelp},
      {{"-v"}, kVersionLine},
      {{"--version"}, kVersionLine},
      {{"-version"}, kVersionLine},
      {{"-v", "-h"}, kAppHelp},  // help wins over version
      {{"-h", "-v"}, kAppHelp},
      {{"-h", "cfg.json"}, kAppHelp},
      {{"help"}, kAppHelp},
      {{"h"}, kAppHelp},
      {{"help", "Version"}, kVersionCommandHelp},
      {{"h", "Version"}, kVersionCommandHelp},
      {{"Version", "-h"}, kVersionCommandHelp},
      {{"Version", "--help"}, kVersionCommandHelp},
      {{"Version"}, kNothing},  // writes to its own stream
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    ShellRun run;
    ASSERT_TRUE(run.Run(c.args));
    std::string want;
    switch (c.want) {
      case kAppHelp: want = run.shell.AppHelp(); break;
      case kVersionLine: want = "patching-plugin version 1.0.0.0\n"; break;
      case kVersionCommandHelp: want = run.shell.CommandHelp(run.versionCommand()); break;
      case kNothing: break;
    }
    EXPECT_EQ(run.out.text, want);
    EXPECT_EQ(run.err.text, "");
    EXPECT_FALSE(run.actionArgs);
    // Only a bare "Version" runs the command; the help forms print its help without closing its
    // stream.
    EXPECT_EQ(run.versionOut.closed, c.args == std::vector<std::string>{"Version"});
  }
}

TEST(Shell, OtherArgumentsReachTheMainAction) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> want;
  };
  // "version" and "HELP" miss because names compare case-sensitively. After "--" or the first
  // positional, dashed words are plain arguments. "-h=false" and "-v=0" set the flags false, so
  // nothing is printed.
  const Case cases[] = {
      {{}, {}},
      {{"cfg.json"}, {"cfg.json"}},
      {{"cfg.json", "plugin.log"}, {"cfg.json", "plugin.log"}},
      {{"version"}, {"version"}},  // commands match with letter case
      {{"HELP"}, {"HELP"}},
      {{"cfg.json", "-h"}, {"cfg.json", "-h"}},  // flags end at the first positional
      {{"--", "-h"}, {"-h"}},
      {{"--", "--"}, {"--"}},
      {{"-"}, {"-"}},
      {{"-h=false"}, {}},
      {{"-v=0", "cfg.json"}, {"cfg.json"}},
      {{""}, {""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    ShellRun run;
    ASSERT_TRUE(run.Run(c.args));
    ASSERT_TRUE(run.actionArgs);
    EXPECT_EQ(*run.actionArgs, c.want);
    EXPECT_EQ(run.out.text, "");
    EXPECT_FALSE(run.versionOut.closed);
  }
}

TEST(Shell, MainActionErrorIsTheRunsResult) {
  ShellRun run;
  // The main action's error is what Run returns.
  run.shell.Action = [](const std::vector<std::string>&) { return exception::Status(exception::Fail("boom")); };
  auto result = run.Run({"cfg.json"});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "boom");
}

TEST(Shell, BadFlagsPrintUsageAndHelpAndFail) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // One or two dashes both report the flag with one dash, and a path starting with "-" counts as a
  // flag. A bad flag fails the run even after a valid "-h". Three dashes and an empty name are
  // syntax errors, and "maybe" fails boolean parsing.
  const Case cases[] = {
      {{"-x"}, "flag provided but not defined: -x"},
      {{"--x", "cfg.json"}, "flag provided but not defined: -x"},
      {{"-foo"}, "flag provided but not defined: -foo"},  // a configuration path cannot start with "-"
      {{"-h", "-x"}, "flag provided but not defined: -x"},
      {{"---h"}, "bad flag syntax: ---h"},
      {{"-=1"}, "bad flag syntax: -=1"},
      {{"-help=maybe"}, "invalid boolean value \"maybe\" for -help: parse error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    ShellRun run;
    auto result = run.Run(c.args);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), c.error);
    EXPECT_EQ(run.out.text, "Incorrect Usage. " + c.error + "\n\n" + run.shell.AppHelp());
    EXPECT_FALSE(run.actionArgs);
  }

  // A bad flag after a command prints that command's help instead of the application help, and the
  // command does not run.
  ShellRun command;
  auto result = command.Run({"Version", "-x"});
  ASSERT_FALSE(result);
  EXPECT_EQ(command.out.text, "Incorrect Usage. flag provided but not defined: -x\n\n" +
                                  command.shell.CommandHelp(command.versionCommand()));
  EXPECT_FALSE(command.versionOut.closed);
}

TEST(Shell, HelpForAnUnknownNameExitsWithStatusThree) {
  // "version" and "Help" differ from command names only in case, so they count as unknown topics.
  for (const auto& name : {"nope", "version", "Help"}) {
    SCOPED_TRACE(name);
    ShellRun run;
    auto result = run.Run({"help", name});
    // The injected exiter returns, so Run goes on to return the message without its line feed.
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.err.text, "No help topic for '" + std::string(name) + "'\n");
    EXPECT_EQ(run.out.text, "");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "No help topic for '" + std::string(name) + "'");
  }
}

TEST(Shell, DefaultExiterEndsTheProcessWithStatusThree) {
  App shell;
  shell.Name = "patching-plugin";
  // EXPECT_EXIT runs the block in a child. The std::_Exit(0) after Run means an exiter that
  // returned would show as status 0, not 3. The standard error text must match the message.
  EXPECT_EXIT(
      {
        (void)shell.Run({"patching-plugin", "help", "nope"});
        std::_Exit(0);
      },
      testing::ExitedWithCode(3), "No help topic for 'nope'");
  // The same path through Create, using the "h" alias and a capitalized name.
  EXPECT_EXIT(
      {
        (void)Create([](const std::vector<std::string>&) { return exception::Status(); },
                     {"patching-plugin", "h", "Nope"});
        std::_Exit(0);
      },
      testing::ExitedWithCode(3), "No help topic for 'Nope'");
}

TEST(Shell, AppHelpShowsIdentityCommandsAndOptions) {
  ShellRun run;
  const std::string help = run.shell.AppHelp();
  // The expected text fixes the layout: uncategorized commands come first, each category is
  // indented under its own heading, and names are column-aligned within the options section.
  const std::string want =
      "NAME:\n"
      "   patching-plugin - Patching plugin for managed Linux devices\n"
      "\n"
      "USAGE:\n"
      "   patching-plugin [global options] command [command options] [arguments...]\n"
      "\n"
      "VERSION:\n"
      "   1.0.0.0\n"
      "\n"
      "COMMANDS:\n"
      "   help, h  Shows a list of commands or help for one command\n"
      "\n"
      "   Patching Plugin:\n"
      "     Version, Version  Binary Version Information\n"
      "\n"
      "GLOBAL OPTIONS:\n"
      "   --help, -h     show help\n"
      "   --version, -v  print the version\n"
      "\n"
      "COPYRIGHT:\n"
      "   Copyright (c) Example\n";
  EXPECT_EQ(help, want);

  run.shell.Copyright.clear();
  EXPECT_EQ(run.shell.AppHelp().find("COPYRIGHT"), std::string::npos);

  const std::string commandHelp = run.shell.CommandHelp(run.versionCommand());
  EXPECT_EQ(commandHelp,
            "NAME:\n"
            "   patching-plugin Version - Binary Version Information\n"
            "\n"
            "USAGE:\n"
            "   patching-plugin Version [command options] [arguments...]\n"
            "\n"
            "CATEGORY:\n"
            "   Patching Plugin\n"
            "\n"
            "OPTIONS:\n"
            "   --help, -h  show help\n");
}

}  // namespace
}  // namespace app
