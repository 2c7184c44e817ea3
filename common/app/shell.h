#pragma once

// A small command-line shell: named commands with aliases and categories, a
// main action, and built-in help and version handling.
//
//   app::App shell;
//   shell.Name = "patching-plugin";
//   shell.Action = [](const std::vector<std::string>& rest) { ... };
//   exception::Status st = shell.Run(argv);
//
// Run(args) over the full argument list (args[0] is the program):
// - Arguments from position 1 on are parsed as flags until the first one that
//   does not begin with "-" (a lone "-" included) or until "--", which is
//   dropped. A flag is written with one or two dashes ("-h", "--help",
//   "-help"); a boolean flag also takes "=true" / "=false".
// - An undefined or malformed flag writes "Incorrect Usage. " + the parser's
//   error text ("flag provided but not defined: -x"), a blank line and the
//   application help to Writer, and Run returns that error.
// - The help flag (-h, --help) prints the application help; otherwise the
//   version flag (-v, --version) prints "<Name> version <Version>\n". Both end
//   the run without error.
// - A first positional argument equal to a command's name or alias (exact,
//   case-sensitive) runs that command with the arguments after it; the
//   command parses its own help flag the same way. Anything else, or no
//   positional argument, runs Action with the positional arguments.
// - The built-in "help" command (alias "h") prints the application help, or
//   with a name the help of that command. For a name that is no command it
//   writes "No help topic for '<name>'\n" to ErrWriter and calls Exiter(3);
//   the default Exiter ends the process at once with exit status 3 (see
//   ExitProcess). If an injected Exiter returns, Run returns that text as
//   its error.
//
// Run mutates nothing but what it writes; an App is used from one thread.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/exception/error.h"
#include "common/runtime/util/io.h"
#include "common/runtime/util/time_text.h"

namespace app {

// An action: receives the positional arguments left after flag parsing.
using Execute = std::function<exception::Status(const std::vector<std::string>&)>;

struct Command {
  std::string Name;
  std::vector<std::string> Aliases;
  std::string Category;  // heading under COMMANDS; empty: listed first, without one
  std::string Usage;     // one line shown beside the names
  Execute Action;
  bool HideHelp = false;  // true: no -h/--help flag of its own

  bool HasName(std::string_view name) const;
};

// Writes what is pending on the C streams and ends the process with `code`
// without running exit handlers or static destructors, which other threads
// (the log writer) may still be using.
[[noreturn]] void ExitProcess(int code);

struct App {
  std::string Name;
  std::string Version;
  std::string Usage;      // one-line description, shown after the name
  std::string Copyright;  // COPYRIGHT section when not empty
  util::Time Compiled;
  std::vector<Command> Commands;
  Execute Action;  // empty: print the application help

  util::Writer* Writer = nullptr;     // nullptr: standard output
  util::Writer* ErrWriter = nullptr;  // nullptr: standard error
  std::function<void(int code)> Exiter = ExitProcess;

  exception::Status Run(const std::vector<std::string>& args);

  // The help texts that Run prints (help_text.cc).
  std::string AppHelp() const;
  std::string CommandHelp(const Command& command) const;
};

}  // namespace app
