#pragma once

// The package records an assessment reports, and the JSON text they become.

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/runtime/json/fields.h"

namespace assessment {

// A newer version that a full upgrade would install for one installed package.
struct PendingUpdate {
  std::string name{};
  std::string architecture{};
  std::string availableVersion{};
  std::string updateSource{};  // apt's release text, dnf's repository id
  bool security = false;
};

// One installed package. The update members are either all present (an
// update is pending) or all absent.
struct Package {
  std::string name{};
  std::string version{};  // as the package manager prints it, epoch included
  std::string architecture{};
  std::optional<std::string> availableVersion{};
  std::optional<std::string> updateSource{};
  std::optional<bool> security{};

  static constexpr auto kJsonFields = std::tuple{
      json::Field("name", &Package::name), json::Field("version", &Package::version),
      json::Field("architecture", &Package::architecture),
      json::Field("availableVersion", &Package::availableVersion, json::kOmitEmpty),
      json::Field("updateSource", &Package::updateSource, json::kOmitEmpty),
      json::Field("security", &Package::security, json::kOmitEmpty)};
};

// Fills the update members of every package that an update names (same name
// and architecture). Updates for packages that are not installed are ignored.
void AttachUpdates(std::vector<Package>& installed, const std::vector<PendingUpdate>& updates);

// The compact JSON array of `packages`, sorted by name, then architecture.
std::string ApplicationsData(std::vector<Package> packages);

}  // namespace assessment
