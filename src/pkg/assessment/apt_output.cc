/*
 * Turns the text printed by dpkg-query, apt-get -s and dpkg into package records. Each line reader
 * walks the output through ForEachLine and stops at the first line it cannot read, reporting that
 * line's number through Unreadable. Lines that are readable but irrelevant are skipped rather than
 * treated as errors. IsAptSecuritySource classifies the release text that ParseAptSimulation
 * extracts.
 */
#include "src/pkg/assessment/apt_output.h"

#include <string>

#include "common/runtime/util/text.h"
#include "src/pkg/assessment/tool_text.h"

namespace assessment {

exception::Result<std::vector<Package>> ParseDpkgQuery(std::string_view output) {
  std::vector<Package> packages;
  auto st = ForEachLine(output, [&](std::string_view line, std::size_t number) -> exception::Status {
    if (line.empty()) return {};
    auto fields = Split(line, '\t');
    // The status field is checked separately below, so only the name, version and architecture
    // must be non-empty here.
    if (fields.size() != 4 || fields[1].empty() || fields[2].empty() || fields[3].empty())
      return Unreadable("dpkg-query", number, line);
    auto status = Split(fields[0], ' ');
    if (status.size() != 3) return Unreadable("dpkg-query", number, line);
    // Packages that are not fully installed are skipped silently, whatever their wanted state
    // ("install" or "hold").
    if (status[1] != "ok" || status[2] != "installed") return {};
    packages.push_back(Package{.name = std::string(fields[1]),
                               .version = std::string(fields[2]),
                               .architecture = std::string(fields[3])});
    return {};
  });
  if (!st) return std::unexpected(st.error());
  return packages;
}

// Each comma-separated release is judged on its own. In "Debian:12.5/stable,
// Debian-Security:12/stable-security", the second release has origin "Debian-Security", so the
// result is true.
bool IsAptSecuritySource(std::string_view releases) {
  for (std::string_view release : Split(releases, ',')) {
    release = util::TrimSpace(release);
    // With no colon, the whole release counts as the origin.
    std::string_view origin = release.substr(0, release.find(':'));
    std::size_t slash = release.rfind('/');
    // The suite is whatever follows the last slash; a release with no slash has an empty suite.
    std::string_view suite = slash == std::string_view::npos ? std::string_view() : release.substr(slash + 1);
    if (suite.ends_with("-security") || origin.ends_with("Security")) return true;
  }
  return false;
}

exception::Result<std::vector<PendingUpdate>> ParseAptSimulation(std::string_view output) {
  std::vector<PendingUpdate> updates;
  auto st = ForEachLine(output, [&](std::string_view line, std::size_t number) -> exception::Status {
    // Only "Inst" lines describe packages; "Conf", notes and progress lines are skipped.
    if (!line.starts_with("Inst ")) return {};
    std::string_view rest = line.substr(5);
    std::size_t space = rest.find(' ');
    if (space == std::string_view::npos || space == 0) return Unreadable("apt-get", number, line);
    std::string_view name = rest.substr(0, space);
    rest.remove_prefix(space + 1);
    // An update's text starts with the old version in brackets; anything else is a new install.
    if (!rest.starts_with('[')) return {};  // newly installed, not an update
    std::size_t open = rest.find(" (");
    // The search for ')' starts at " (", so a parenthesis earlier in the line cannot close the
    // candidate.
    std::size_t close = rest.find(')', open == std::string_view::npos ? 0 : open);
    if (open == std::string_view::npos || close == std::string_view::npos) return Unreadable("apt-get", number, line);
    // "NEW RELEASES [ARCH]"
    std::string_view candidate = rest.substr(open + 2, close - open - 2);
    std::size_t versionEnd = candidate.find(' ');
    // rfind is used because the release text between version and architecture can itself contain
    // spaces and commas.
    std::size_t archOpen = candidate.rfind(" [");
    if (versionEnd == std::string_view::npos || archOpen == std::string_view::npos || archOpen < versionEnd ||
        !candidate.ends_with(']'))
      return Unreadable("apt-get", number, line);
    std::string_view version = candidate.substr(0, versionEnd);
    // Drops the leading " [" (2 bytes) and the trailing "]" (1 byte), leaving "amd64".
    std::string_view arch = candidate.substr(archOpen + 2, candidate.size() - archOpen - 3);
    // The source may be empty when nothing stands between the version and the architecture.
    std::string_view source = util::TrimSpace(candidate.substr(versionEnd, archOpen - versionEnd));
    if (version.empty() || arch.empty()) return Unreadable("apt-get", number, line);
    // A foreign-architecture package is named "name:arch".
    if (std::size_t colon = name.find(':'); colon != std::string_view::npos) name = name.substr(0, colon);
    updates.push_back(PendingUpdate{.name = std::string(name),
                                    .architecture = std::string(arch),
                                    .availableVersion = std::string(version),
                                    .updateSource = std::string(source),
                                    .security = IsAptSecuritySource(source)});
    return {};
  });
  if (!st) return std::unexpected(st.error());
  return updates;
}

exception::Result<std::string> ParseArchitecture(std::string_view output) {
  std::string_view word = util::TrimSpace(output);
  // Only the first 100 bytes of the output are quoted in the message.
  if (word.empty() || word.find_first_of(" \t\n") != std::string_view::npos)
    return exception::Fail("cannot read the architecture from \"" + std::string(output.substr(0, 100)) + "\"");
  return std::string(word);
}

}  // namespace assessment
