/*
 * Reads the tab-separated lines that rpm and dnf print with the query formats in the header. Each
 * reader stops at the first unreadable line, reporting it through Unreadable, and skips blank
 * lines. DnfCacheIncomplete looks for dnf's warning phrases on standard error, not in the parsed
 * output.
 */
#include "src/pkg/assessment/dnf_output.h"

#include <string>

#include "src/pkg/assessment/tool_text.h"

namespace assessment {

exception::Result<std::vector<Package>> ParseRpmQuery(std::string_view output) {
  std::vector<Package> packages;
  auto st = ForEachLine(output, [&](std::string_view line, std::size_t number) -> exception::Status {
    if (line.empty()) return {};
    auto fields = Split(line, '\t');
    // An empty field fails the read. A signing key's "(none)" architecture is non-empty, so it
    // gets past this check and is dropped next.
    if (fields.size() != 3 || fields[0].empty() || fields[1].empty() || fields[2].empty())
      return Unreadable("rpm", number, line);
    // Signing keys are skipped, not reported as errors.
    if (fields[2] == "(none)") return {};
    packages.push_back(Package{.name = std::string(fields[0]),
                               .version = std::string(fields[1]),
                               .architecture = std::string(fields[2])});
    return {};
  });
  if (!st) return std::unexpected(st.error());
  return packages;
}

exception::Result<std::vector<PendingUpdate>> ParseRepoquery(std::string_view output, bool security) {
  std::vector<PendingUpdate> updates;
  auto st = ForEachLine(output, [&](std::string_view line, std::size_t number) -> exception::Status {
    if (line.empty()) return {};
    auto fields = Split(line, '\t');
    // The repository id must be present too, since it becomes the update's source.
    if (fields.size() != 4 || fields[0].empty() || fields[1].empty() || fields[2].empty() || fields[3].empty())
      return Unreadable("dnf", number, line);
    updates.push_back(PendingUpdate{.name = std::string(fields[0]),
                                    .architecture = std::string(fields[1]),
                                    .availableVersion = std::string(fields[2]),
                                    .updateSource = std::string(fields[3]),
                                    .security = security});
    return {};
  });
  if (!st) return std::unexpected(st.error());
  return updates;
}

// Either phrase alone is enough to call the cache incomplete.
bool DnfCacheIncomplete(std::string_view standardError) {
  return standardError.find("Cache-only enabled but no cache for") != std::string_view::npos ||
         standardError.find("Ignoring repositories:") != std::string_view::npos;
}

}  // namespace assessment
