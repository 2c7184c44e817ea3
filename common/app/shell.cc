/*
 * Runs an App over its argument list. A Runner made for each run parses the global help and
 * version flags. It then dispatches the first positional argument to a matching command (the
 * user's commands plus the built-in help command), or else to the main action. Help and usage text
 * go to the chosen writers. Flags are parsed twice: once for the globals, then again inside the
 * chosen command for its own help flag.
 */
#include "common/app/shell.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <span>

#include "common/app/flags.h"
#include "common/app/help_text.h"
#include "common/pluginUtils/standard_io.h"

namespace app {
namespace {

// Drops the first element; used both to skip the program name and to skip a matched command name.
std::vector<std::string> tail(std::span<const std::string> args) {
  if (args.empty()) return {};
  return {args.begin() + 1, args.end()};
}

// One run of an App, with the built-in help command bound to it. Not copied
// or moved: the help command's action points back here.
class Runner {
 public:
  explicit Runner(const App& app)
      : app_(app),
        out_(app.Writer ? *app.Writer : pluginUtils::StandardIOWriterImpl::GetWriter()),
        err_(app.ErrWriter ? *app.ErrWriter : pluginUtils::StandardError()),
        commands_(WithHelpCommand(app.Commands, [this](const std::vector<std::string>& args) { return help(args); })) {}
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  exception::Status Run(const std::vector<std::string>& args) {
    auto parsed = ParseFlags(tail(args), {kHelpFlag, kVersionFlag});
    if (!parsed) return usageError(parsed.error(), app_.AppHelp());
    // Help is checked before version, so "-v -h" prints the application help.
    if (parsed->IsSet(kHelpFlag)) return print(app_.AppHelp());
    if (parsed->IsSet(kVersionFlag)) return print(app_.Name + " version " + app_.Version + "\n");

    const auto& positional = parsed->positional;
    if (!positional.empty()) {
      if (const Command* command = find(positional.front())) return runCommand(*command, tail(positional));
    }
    if (!app_.Action) return print(app_.AppHelp());
    return app_.Action(positional);
  }

 private:
  exception::Status runCommand(const Command& command, const std::vector<std::string>& args) {
    std::vector<Flag> flags;
    // With HideHelp set the flag list is empty, so "-h" after such a command becomes an
    // undefined-flag usage error.
    if (!command.HideHelp) flags.push_back(kHelpFlag);
    auto parsed = ParseFlags(args, flags);
    if (!parsed) return usageError(parsed.error(), app_.CommandHelp(command));
    if (parsed->IsSet(kHelpFlag)) return print(app_.CommandHelp(command));
    if (!command.Action) return {};
    return command.Action(parsed->positional);
  }

  exception::Status help(const std::vector<std::string>& args) {
    // An empty first argument, as in `help ""`, is treated like no argument.
    if (args.empty() || args.front().empty()) return print(app_.AppHelp());
    if (const Command* command = find(args.front())) return print(app_.CommandHelp(*command));
    std::string message = "No help topic for '" + args.front() + "'";
    (void)err_.Write(message + "\n");
    // Execution continues past this call only when an injected Exiter returns instead of ending
    // the process.
    app_.Exiter(3);
    return exception::Fail(message);
  }

  // Help output is best effort: a closed standard output does not turn "-h"
  // into a failed run.
  exception::Status print(const std::string& text) {
    (void)out_.Write(text);
    return {};
  }

  exception::Status usageError(const exception::Error& error, const std::string& help) {
    (void)out_.Write("Incorrect Usage. " + error.message() + "\n\n" + help);
    return std::unexpected(error);
  }

  const Command* find(std::string_view name) const {
    // Searches commands_, not app_.Commands, so the built-in help command and its alias match too;
    // the first match wins.
    auto it = std::ranges::find_if(commands_, [&](const Command& c) { return c.HasName(name); });
    return it == commands_.end() ? nullptr : &*it;
  }

  const App& app_;
  util::Writer& out_;
  util::Writer& err_;
  std::vector<Command> commands_;
};

}  // namespace

bool Command::HasName(std::string_view name) const {
  return Name == name || std::ranges::find(Aliases, name) != Aliases.end();
}

void ExitProcess(int code) {
  // _exit does not flush stdio buffers, so pending output is pushed out first.
  std::fflush(nullptr);
  _exit(code);
}

exception::Status App::Run(const std::vector<std::string>& args) { return Runner(*this).Run(args); }

}  // namespace app
