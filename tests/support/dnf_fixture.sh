#!/usr/bin/env bash
# Builds an rpm database and two dnf repositories under $1 for the assessment
# tests, and wrappers $1/bin/rpm and $1/bin/dnf that point the real tools at
# them. Installed: alpha 1.0-1 (x86_64), beta 2:2.0-1 (noarch), gamma 3.0-1
# (x86_64). Repository fx-base offers alpha 1.1-1; fx-security offers beta
# 2:2.0-2 under a security advisory.
set -euo pipefail
fx=$1
mkdir -p "$fx"/{old,new,root,repo-base,repo-sec,repos.d,bin}

package() {  # name version release arch epoch folder
  local top; top=$(mktemp -d)
  {
    echo "Name: $1"; echo "Version: $2"; echo "Release: $3"; [ -n "$5" ] && echo "Epoch: $5"
    echo "Summary: $1"; echo "License: MIT"; echo "BuildArch: $4"
    echo "%description"; echo "$1"; echo "%files"
  } >"$top/$1.recipe"
  rpmbuild --quiet -bb --define "_topdir $top" --define "_build_id_links none" "$top/$1.recipe" >/dev/null 2>&1
  find "$top/RPMS" -name '*.rpm' -exec cp {} "$fx/$6/" \;
  rm -rf "$top"
}
package alpha 1.0 1 x86_64 "" old
package beta 2.0 1 noarch 2 old
package gamma 3.0 1 x86_64 "" old
package alpha 1.1 1 x86_64 "" repo-base
package beta 2.0 2 noarch 2 repo-sec

rpm --root "$fx/root" --initdb
rpm --root "$fx/root" -i --justdb --nodeps --noscripts --notriggers "$fx"/old/*.rpm >/dev/null 2>&1

createrepo_c -q "$fx/repo-base"
createrepo_c -q "$fx/repo-sec"
cat >"$fx/updateinfo.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<updates>
  <update from="security@example.org" status="stable" type="security" version="1.0">
    <id>EXSA-2026:0001</id>
    <title>beta security update</title>
    <issued date="2026-01-01 00:00:00"/>
    <severity>Important</severity>
    <description>fix</description>
    <pkglist>
      <collection short="ex">
        <name>Example</name>
        <package name="beta" version="2.0" release="2" epoch="2" arch="noarch">
          <filename>beta-2.0-2.noarch.rpm</filename>
        </package>
      </collection>
    </pkglist>
  </update>
</updates>
XML
modifyrepo_c --mdtype=updateinfo "$fx/updateinfo.xml" "$fx/repo-sec/repodata" >/dev/null

cat >"$fx/repos.d/fx.repo" <<REPO
[fx-base]
name=fx base
baseurl=file://$fx/repo-base
gpgcheck=0
[fx-security]
name=fx security
baseurl=file://$fx/repo-sec
gpgcheck=0
REPO

printf '#!/bin/sh\nexec /usr/bin/rpm --root "%s/root" "$@"\n' "$fx" >"$fx/bin/rpm"
printf '#!/bin/sh\nexec /usr/bin/dnf --installroot="%s/root" --setopt=reposdir="%s/repos.d" --setopt=cachedir=/cache --releasever=1 "$@"\n' \
  "$fx" "$fx" >"$fx/bin/dnf"
chmod 755 "$fx/bin/rpm" "$fx/bin/dnf"
