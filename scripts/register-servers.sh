#!/usr/bin/env bash
# Registers the suite's in-process servers and filters in the settings store,
# as an installer would. Usage: register-servers.sh <build-dir>
set -euo pipefail
BUILD="${1:?build dir}"
REG="$BUILD/bin/svregsvr"
[ -x "$REG" ] || exit 0
for so in "$BUILD"/lib/libmorvane.so "$BUILD"/lib/libtesquil.so "$BUILD"/lib/libbrannoc.so "$BUILD"/lib/libsvengine.so; do
  [ -f "$so" ] && "$REG" "$so"
done
for exe in "$BUILD"/bin/quorrel; do
  [ -x "$exe" ] && "$exe" RegServerPerUser || true
done
exit 0
