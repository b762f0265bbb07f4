#!/usr/bin/env bash
# Registers the suite's in-process servers and filters in the settings store,
# as an installer would. Usage: register-servers.sh <build-dir>
set -euo pipefail
BUILD="${1:?build dir}"
REG="$BUILD/bin/svregsvr"
[ -x "$REG" ] || exit 0
for so in "$BUILD"/lib/libmorvane.so "$BUILD"/lib/libtesquil.so "$BUILD"/lib/libbrannoc.so; do
  if [ -f "$so" ]; then "$REG" "$so"; fi
done
# The engine's own import and export filters go into the filter lists.
if [ -x "$BUILD/bin/svregfilters" ]; then "$BUILD/bin/svregfilters"; fi
# Quorrel registers itself (its switches need the "-" or "/"; a bare word
# would start the server instead).
if [ -x "$BUILD/bin/quorrel" ]; then "$BUILD/bin/quorrel" -RegServer; fi
exit 0
