#!/usr/bin/env bash
# Builds the plugin with another metadata file, compile date and commit
# identifier, and checks that the Version record and the shell show them;
# then that without a given date the compile date comes from SOURCE_DATE_EPOCH.
set -euo pipefail
source_dir=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
cat > "$work/metadata.json" <<'JSON'
{"FixedFileInfo":{"FileVersion":{"major":3,"minor":1,"patch":4,"build":1},
 "ProductVersion":{"major":3,"minor":1,"patch":0,"build":0},"FileType":"APP"},
 "StringFileInfo":{"FileDescription":"Check build","LegalCopyright":"(c) check",
 "OriginalFilename":"check-plugin","ProductVersion":"3.1-check","ProductName":"Check Product"},
 "VarFileInfo":{"Translation":{"LangID":"0409","CharsetID":"04B0"}}}
JSON
# Unoptimised and without debug info: only the texts matter here.
cmake -S "$source_dir" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Check -DCMAKE_CXX_FLAGS=-O0 \
  -DPLUGIN_METADATA_FILE="$work/metadata.json" \
  -DPLUGIN_COMPILE_DATE="Mon, 06 May 2024 07:08:09 +0200" -DPLUGIN_BUILD_SHA= >/dev/null
cmake --build "$work/build" --target patching-plugin >/dev/null
out=$(cd "$work" && "$work/build/patching-plugin" Version </dev/null)
want='{"name":"check-plugin","file_version":"3.1.4.1","product_version":"3.1-check","lastModifiedOn":"0001-01-01T00:00:00Z","build_sha":"","compiled_on":"2024-05-06T07:08:09+02:00","running_since":"'
case "$out" in
  "$want"*) ;;
  *) echo "unexpected Version record: $out"; exit 1 ;;
esac
version=$(cd "$work" && "$work/build/patching-plugin" --version </dev/null)
[ "$version" = "check-plugin version 3.1-check" ] || { echo "unexpected --version: $version"; exit 1; }
help=$(cd "$work" && "$work/build/patching-plugin" --help </dev/null)
grep -q "Check Product" <<<"$help" || { echo "help lacks the category: $help"; exit 1; }
grep -q "(c) check" <<<"$help" || { echo "help lacks the copyright: $help"; exit 1; }
# Without a given date: SOURCE_DATE_EPOCH in UTC, else the build's own date.
cmake "$work/build" -UPLUGIN_COMPILE_DATE >/dev/null
compiled() { (cd "$work" && "$work/build/patching-plugin" Version </dev/null) | sed -n 's/.*"compiled_on":"\([^"]*\)".*/\1/p'; }
SOURCE_DATE_EPOCH=1700000000 cmake --build "$work/build" --target patching-plugin >/dev/null
[ "$(compiled)" = "2023-11-14T22:13:20Z" ] || { echo "compile date not from SOURCE_DATE_EPOCH: $(compiled)"; exit 1; }
if out=$(SOURCE_DATE_EPOCH=yesterday cmake --build "$work/build" --target patching-plugin 2>&1); then
  echo "a malformed SOURCE_DATE_EPOCH was accepted"; exit 1
fi
grep -q "SOURCE_DATE_EPOCH must be" <<<"$out" || { echo "unclear error for a malformed SOURCE_DATE_EPOCH: $out"; exit 1; }
before=$(date +%F)
env -u SOURCE_DATE_EPOCH cmake --build "$work/build" --target patching-plugin >/dev/null
case "$(compiled)" in
  "$before"T* | "$(date +%F)"T*) ;;
  *) echo "compile date is not the build's date: $(compiled)"; exit 1 ;;
esac
rm -rf "$work"
echo "3 passed, 0 failed"
