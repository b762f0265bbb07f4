#!/usr/bin/env bash
# Builds the suite with sanitizers and runs every test (GUI tests under Xvfb).
# Usage: ./test.sh [ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
BUILD="$PWD/build/test"
JOBS="$(nproc)"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSV_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DCMAKE_C_FLAGS_DEBUG="-O1 -g" >/dev/null
cmake --build "$BUILD" -j "$JOBS"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp"
cd "$BUILD"
exec xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$JOBS" -LE manual "$@"
