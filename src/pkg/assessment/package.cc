/*
 * Joins pending updates onto installed packages by name and architecture, and encodes a package
 * list as JSON in a fixed order.
 */
#include "src/pkg/assessment/package.h"

#include <algorithm>
#include <map>
#include <utility>

#include "common/runtime/json/writer.h"

namespace assessment {

void AttachUpdates(std::vector<Package>& installed, const std::vector<PendingUpdate>& updates) {
  std::map<std::pair<std::string_view, std::string_view>, const PendingUpdate*> byKey;
  // When two updates share a key, the later one wins. The keys and pointers point into `updates`,
  // so they are used only during this call.
  for (const PendingUpdate& u : updates) byKey[{u.name, u.architecture}] = &u;
  for (Package& p : installed) {
    auto found = byKey.find({p.name, p.architecture});
    if (found == byKey.end()) continue;
    // Packages with no matching update keep their fields unchanged.
    p.availableVersion = found->second->availableVersion;
    p.updateSource = found->second->updateSource;
    p.security = found->second->security;
  }
}

// Sorting by name, then architecture, then version makes the output independent of tool order. The
// vector is taken by value, so the caller's order is not changed.
std::string ApplicationsData(std::vector<Package> packages) {
  std::sort(packages.begin(), packages.end(), [](const Package& a, const Package& b) {
    return std::tie(a.name, a.architecture, a.version) < std::tie(b.name, b.architecture, b.version);
  });
  return json::Encode(packages);
}

}  // namespace assessment
