#!/usr/bin/env bash
# Builds the packages of the current commit twice, from clones in two folders
# with one SOURCE_DATE_EPOCH, and checks that they are byte-identical; then
# unpacks the .deb, the .rpm and the tarball into temporary roots and runs the
# installed binary on real requests. Needs a few minutes: two Release builds.
#
#   tests/package_check.sh [SOURCE_DIR]      (committed state only)
set -euo pipefail
src=$(cd "${1:-$(dirname "$0")/..}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$src/scripts/setup" rpm2cpio cpio lintian >/dev/null
commit=$(git -C "$src" rev-parse HEAD)
export SOURCE_DATE_EPOCH=1700000000
for dir in a b/longer/path; do
  git clone -q "$src" "$work/$dir"
  git -C "$work/$dir" checkout -q --detach "$commit"
  (cd "$work/$dir" && scripts/package >"$work/package.log" 2>&1) || { cat "$work/package.log"; exit 1; }
done
a=$work/a/build b=$work/b/longer/path/build

# Reproducible: the same bytes from both folders.
cmp "$a/release/patching-plugin" "$b/release/patching-plugin" || fail "binaries differ"
for f in "$a"/packages/*; do
  cmp "$f" "$b/packages/$(basename "$f")" || fail "$(basename "$f") differs"
done
(cd "$a/packages" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match"

# The three carry the same files, with the same modes (lintian's overrides
# only in the .deb).
deb=$(echo "$a"/packages/*.deb) rpm=$(echo "$a"/packages/*.rpm) tgz=$(echo "$a"/packages/*.tar.gz)
regular() { awk '/^-/ { sub(/^\.?\/?/, "/", $NF); print $1, $NF }' | grep -v lintian | sort; }
deb_files=$(dpkg-deb --fsys-tarfile "$deb" | tar -tv | regular)
rpm_files=$(rpm -qp --qf '[%{FILEMODES:perms} %{FILENAMES}\n]' "$rpm" | regular)
tgz_files=$(tar -tvzf "$tgz" | regular)
[ "$deb_files" = "$rpm_files" ] || fail "the .rpm differs from the .deb: $rpm_files"
[ "$deb_files" = "$tgz_files" ] || fail "the tarball differs from the .deb: $tgz_files"
for want in /usr/libexec/patching-plugin/patching-plugin /usr/share/man/man1/patching-plugin.1.gz \
    /usr/share/doc/patching-plugin/copyright /usr/share/doc/patching-plugin/examples/config.json \
    /usr/share/doc/patching-plugin/README.md; do
  grep -q " $want$" <<<"$deb_files" || fail "the packages lack $want"
done

# Runs one request through an installed binary: ROOT NAME REQUEST-BYTES
run_request() {
  local bin=$1/usr/libexec/patching-plugin/patching-plugin
  mkdir -p "$work/run/$2"
  (cd "$work/run/$2" && printf '%b' "$3" |
    "$bin" "$1/usr/share/doc/patching-plugin/examples/config.json" plugin.log >response)
}

check_installed() {  # ROOT, after unpacking one package there
  local root=$1 bin=$1/usr/libexec/patching-plugin/patching-plugin run=$work/run
  local version; version=$(cd "$work" && "$bin" Version) || fail "Version failed in $root"
  local compiled; compiled=$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%dT%H:%M:%SZ)
  grep -q "\"build_sha\":\"$commit\",\"compiled_on\":\"$compiled\"" <<<"$version" ||
    fail "Version record: $version"

  run_request "$root" postpone \
    'POST /patching/patching/postpone HTTP/1.1\r\nX-Request-Id: tx-1\r\nKestrivan-Plugin-Task-Input: e30=\r\n\r\n'
  head -n1 "$run/postpone/response" | grep -q '^HTTP/1.1 200 OK' || fail "postpone: $(cat "$run/postpone/response")"
  grep -q ' tx-1 postpone\.cc:[1-9][0-9]*: ' "$run/postpone/plugin.log" ||
    fail "postpone log lacks caller locations: $(cat "$run/postpone/plugin.log")"

  # The coded error's call stack keeps function, source file and line.
  run_request "$root" garbage 'GARBAGE\r\n\r\n'
  local body; body=$(tr -d '\r' <"$run/garbage/response" | sed '1,/^$/d')
  grep -q -x $'\t\thandler::(anonymous namespace)::receiveRequest(.*)' <<<"$body" &&
    grep -q -x $'\tsrc/handler/server\\.cc:[1-9][0-9]*' <<<"$body" ||
    fail "call stack without function, file or line: $body"
  grep -q 'server\.cc:[1-9][0-9]*: ERROR  ErrPatchingMsgListener' "$run/garbage/plugin.log" ||
    fail "error log line: $(cat "$run/garbage/plugin.log")"
  rm -rf "$run"
}

mkdir "$work/deb-root" "$work/rpm-root" "$work/tgz-root"
dpkg-deb -x "$deb" "$work/deb-root"
check_installed "$work/deb-root"
(cd "$work/rpm-root" && rpm2cpio "$rpm" | cpio -idm --quiet)
check_installed "$work/rpm-root"
tar -xzf "$tgz" -C "$work/tgz-root"
check_installed "$work/tgz-root"

lintian --fail-on error,warning "$deb" || fail "lintian"

if ((failures)); then echo "$failures failed"; exit 1; fi
echo "all package checks passed"
