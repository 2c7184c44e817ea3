#include "common/app/help_text.h"

#include <algorithm>
#include <string>
#include <utility>

namespace app {
namespace {

constexpr std::string_view kIndent = "   ";

std::string joinNames(const Command& command) {
  std::string names = command.Name;
  for (const auto& alias : command.Aliases) names += ", " + alias;
  return names;
}

std::string flagNames(const Flag& flag) {
  std::string names = "--" + std::string(flag.name);
  if (!flag.alias.empty()) names += ", -" + std::string(flag.alias);
  return names;
}

// Rows of "name  text", the text column aligned.
void appendTable(std::string& out, std::string_view indent,
                 const std::vector<std::pair<std::string, std::string>>& rows) {
  std::size_t width = 0;
  for (const auto& row : rows) width = std::max(width, row.first.size());
  for (const auto& [name, text] : rows) {
    out += indent;
    out += name;
    // With names of 7 and 3 characters, the longer gets 2 spaces and the shorter 7-3+2=6, while
    // rows without text get no padding.
    if (!text.empty()) out += std::string(width - name.size() + 2, ' ') + text;
    out += '\n';
  }
}

void appendSection(std::string& out, std::string_view title, std::string_view body) {
  out += title;
  out += ":\n";
  out += kIndent;
  out += body;
  out += "\n\n";
}

// Commands without a category first, then one group per category in the
// order the categories first appear.
void appendCommands(std::string& out, const std::vector<Command>& commands) {
  std::vector<std::string> categories;
  for (const auto& command : commands) {
    if (std::ranges::find(categories, command.Category) == categories.end()) categories.push_back(command.Category);
  }
  // stable_partition moves the empty category to the front and keeps the first-seen order of the
  // rest.
  std::ranges::stable_partition(categories, [](const std::string& c) { return c.empty(); });
  out += "COMMANDS:\n";
  for (std::size_t i = 0; i < categories.size(); ++i) {
    const std::string& category = categories[i];
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& command : commands) {
      if (command.Category == category) rows.emplace_back(joinNames(command), command.Usage);
    }
    if (category.empty()) {
      appendTable(out, kIndent, rows);
      continue;
    }
    // A blank line separates a group only from an earlier group, since i > 0 means something was
    // already printed.
    if (i > 0) out += '\n';
    out += std::string(kIndent) + category + ":\n";
    appendTable(out, "     ", rows);
  }
  out += '\n';
}

void appendOptions(std::string& out, std::string_view title, const std::vector<Flag>& flags) {
  std::vector<std::pair<std::string, std::string>> rows;
  for (const auto& flag : flags) rows.emplace_back(flagNames(flag), std::string(flag.usage));
  out += title;
  out += ":\n";
  appendTable(out, kIndent, rows);
}

}  // namespace

std::vector<Command> WithHelpCommand(const std::vector<Command>& commands, Execute helpAction) {
  std::vector<Command> all = commands;
  // The help entry is added only when no command answers to "help".
  if (std::ranges::none_of(all, [](const Command& c) { return c.HasName("help"); })) {
    all.push_back(Command{.Name = "help",
                          .Aliases = {"h"},
                          .Category = "",
                          .Usage = "Shows a list of commands or help for one command",
                          .Action = std::move(helpAction)});
  }
  return all;
}

std::string App::AppHelp() const {
  std::string out;
  appendSection(out, "NAME", Usage.empty() ? Name : Name + " - " + Usage);
  appendSection(out, "USAGE", Name + " [global options] command [command options] [arguments...]");
  appendSection(out, "VERSION", Version);
  // The help action is null because this copy only supplies rows to list.
  appendCommands(out, WithHelpCommand(Commands, nullptr));
  appendOptions(out, "GLOBAL OPTIONS", {kHelpFlag, kVersionFlag});
  if (!Copyright.empty()) {
    out += '\n';
    out += "COPYRIGHT:\n";
    out += std::string(kIndent) + Copyright + "\n";
  }
  return out;
}

std::string App::CommandHelp(const Command& command) const {
  std::string out;
  std::string fullName = Name + " " + command.Name;
  appendSection(out, "NAME", command.Usage.empty() ? fullName : fullName + " - " + command.Usage);
  // HideHelp drops both "[command options]" here and the OPTIONS section below.
  appendSection(out, "USAGE", fullName + (command.HideHelp ? "" : " [command options]") + " [arguments...]");
  if (!command.Category.empty()) appendSection(out, "CATEGORY", command.Category);
  if (!command.HideHelp) appendOptions(out, "OPTIONS", {kHelpFlag});
  return out;
}

}  // namespace app
