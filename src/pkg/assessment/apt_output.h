#pragma once

// Readers for what dpkg and apt print (in the C locale).

#include <string_view>
#include <vector>

#include "common/exception/error.h"
#include "src/pkg/assessment/package.h"

namespace assessment {

// The dpkg-query format that ParseDpkgQuery reads.
inline constexpr std::string_view kDpkgQueryFormat = "${Status}\\t${Package}\\t${Version}\\t${Architecture}\\n";

// The fully installed packages of `dpkg-query -W -f=kDpkgQueryFormat`: status
// "<want> ok installed" (held packages included); half-installed, unpacked,
// config-files and the like are left out. Fails on a line without the four
// fields or with an empty name, version or architecture.
exception::Result<std::vector<Package>> ParseDpkgQuery(std::string_view output);

// The upgrades of installed packages in `apt-get -s dist-upgrade` output, one
// per "Inst" line:
//   Inst libc6 [2.36-9] (2.36-9+deb12u4 Debian-Security:12/stable-security [amd64]) []
// Packages that the upgrade would newly install (no "[old version]") are not
// updates and are skipped. Fails on an "Inst" line of another shape.
exception::Result<std::vector<PendingUpdate>> ParseAptSimulation(std::string_view output);

// True when one of apt's comma-separated release texts ("Origin:Version/Suite")
// names a security suite ("...-security") or an origin ending in "Security".
bool IsAptSecuritySource(std::string_view releases);

// The single word of `dpkg --print-architecture`; fails on anything else.
exception::Result<std::string> ParseArchitecture(std::string_view output);

}  // namespace assessment
