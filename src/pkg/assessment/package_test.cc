/*
 * Checks the JSON that ApplicationsData produces after AttachUpdates merges pending updates into
 * installed packages: the sort order, update members only where an update matched, escaping of
 * markup characters, and the empty list.
 */
#include "src/pkg/assessment/package.h"

#include <gtest/gtest.h>

namespace assessment {
namespace {

TEST(ApplicationsData, SortedByNameThenArchitectureWithUpdatesOnlyWherePending) {
  // The two libc6 entries differ only in architecture, so amd64 must sort before i386, and only
  // the amd64 one may take the libc6 update.
  std::vector<Package> installed = {{.name = "zlib1g", .version = "1:1.2", .architecture = "amd64"},
                                    {.name = "libc6", .version = "2.36-9", .architecture = "i386"},
                                    {.name = "libc6", .version = "2.36-9", .architecture = "amd64"},
                                    {.name = "a<b>&", .version = "1", .architecture = "all"}};
  // The notinstalled update matches nothing and must vanish without error; zlib1g's security=false
  // still appears below because the optional is set, unlike the absent members of libc6 i386 and
  // a<b>&.
  AttachUpdates(installed, {{.name = "libc6", .architecture = "amd64", .availableVersion = "2.36-10",
                             .updateSource = "Debian-Security:12/stable-security", .security = true},
                            {.name = "zlib1g", .architecture = "amd64", .availableVersion = "1:1.3",
                             .updateSource = "Debian:12/stable", .security = false},
                            {.name = "notinstalled", .architecture = "amd64", .availableVersion = "1"}});
  EXPECT_EQ(ApplicationsData(installed),
            R"([{"name":"a\u003cb\u003e\u0026","version":"1","architecture":"all"},)"
            R"({"name":"libc6","version":"2.36-9","architecture":"amd64","availableVersion":"2.36-10",)"
            R"("updateSource":"Debian-Security:12/stable-security","security":true},)"
            R"({"name":"libc6","version":"2.36-9","architecture":"i386"},)"
            R"({"name":"zlib1g","version":"1:1.2","architecture":"amd64","availableVersion":"1:1.3",)"
            R"("updateSource":"Debian:12/stable","security":false}])");
}

TEST(ApplicationsData, NoPackagesIsAnEmptyArray) { EXPECT_EQ(ApplicationsData({}), "[]"); }

}  // namespace
}  // namespace assessment
