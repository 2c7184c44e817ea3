#!/usr/bin/env bash
# Builds the plugin with another metadata file, compile date and commit
# identifier, and checks that the Version record and the shell show them.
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
rm -rf "$work"
echo "1 passed, 0 failed"
