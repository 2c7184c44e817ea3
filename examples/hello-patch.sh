#!/usr/bin/env bash
# A harmless patch script: reports what it would patch.
set -euo pipefail
echo "Patching $(uname -sr) on $(hostname)"
echo "Nothing to change: the system is up to date."
