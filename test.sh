#!/usr/bin/env bash
# Builds the suite with sanitizers and runs every test (GUI tests under Xvfb),
# then builds the tests of the signal-processing code (kernel library,
# engine, filters, effects, tasks, encoder) in Release, the build users run,
# where the optimiser can change what they compute, and runs them there too.
# Usage: ./test.sh [ctest arguments...]   (passed to both runs)
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
BUILD="$PWD/build/test"
RELEASE="$PWD/build/test-release"
JOBS="$(nproc)"
# The window code computes little: it is compiled at -O0, which halves what
# its files cost (see cmake/SonavellePch.cmake); so are the tests' own files
# (their references run a little slower). The signal-processing code under
# test stays at -O1. mold links the large sanitizer binaries. Both builds
# are unity builds (cmake/SonavelleUnity.cmake): a target's files are
# compiled a few at a time as one source.
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSV_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" \
  -DSV_TOOLKIT_CODE_FLAGS=-O0 -DSV_TEST_CODE_FLAGS=-O0 -DSV_RELEASE_TEST_CODE_FLAGS=-O0 \
  -DSV_LINKER=mold -DCMAKE_UNITY_BUILD=ON >/dev/null
cmake --build "$BUILD" -j "$JOBS"
# Any sanitizer report ends its process with a failure (no report is only
# printed); ctest also fails a test whose output holds one (see sv_test).
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp"
(cd "$BUILD" && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$JOBS" -LE manual "$@")

# The code under test is built as users get it; the tests' own files only
# drive it and are compiled at -O1.
cmake -S . -B "$RELEASE" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSV_BUILD_BENCH=OFF \
  -DSV_RELEASE_TEST_CODE_FLAGS=-O1 -DSV_LINKER=mold -DCMAKE_UNITY_BUILD=ON >/dev/null
cmake --build "$RELEASE" -j "$JOBS" --target release_tests
cd "$RELEASE"
exec ctest --output-on-failure -j "$JOBS" -L release -LE manual "$@"
