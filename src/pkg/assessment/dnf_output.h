#pragma once

// Readers for what rpm and dnf print (in the C locale).

#include <string_view>
#include <vector>

#include "common/exception/error.h"
#include "src/pkg/assessment/package.h"

namespace assessment {

// The rpm query format that ParseRpmQuery reads: the epoch is printed only
// when the package has one, as rpm and dnf show versions.
inline constexpr std::string_view kRpmQueryFormat =
    "%{NAME}\\t%|EPOCH?{%{EPOCH}:}:{}|%{VERSION}-%{RELEASE}\\t%{ARCH}\\n";

// The installed packages of `rpm -qa --qf kRpmQueryFormat`. The imported
// signing keys (gpg-pubkey, architecture "(none)") are not packages and are
// left out. Fails on a line without the three fields.
exception::Result<std::vector<Package>> ParseRpmQuery(std::string_view output);

// The dnf repoquery format that ParseRepoquery reads.
inline constexpr std::string_view kRepoqueryFormat = "%{name}\\t%{arch}\\t%{evr}\\t%{repoid}";

// The upgrades of `dnf repoquery --upgrades --qf kRepoqueryFormat`; `security`
// is set on every one of them. Fails on a line without the four fields.
exception::Result<std::vector<PendingUpdate>> ParseRepoquery(std::string_view output, bool security);

// True when dnf's standard error says a repository had no metadata in its
// cache, so that cache-only queries saw only part of the repositories.
bool DnfCacheIncomplete(std::string_view standardError);

}  // namespace assessment
