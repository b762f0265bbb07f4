#!/usr/bin/env bash
# Builds the suite (Release), registers its servers and starts the editor.
# Usage: ./run.sh [file...]
set -euo pipefail
cd "$(dirname "$0")"
ROOT="$PWD"
./scripts/install-deps.sh
BUILD="$ROOT/build/release"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSV_BUILD_TESTS=OFF -DSV_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD"
./scripts/register-servers.sh "$BUILD"
echo "To install the suite into the desktop's menus: cmake --install build/release (see README.md, Installing)."
args=()
for a in "$@"; do
  # Paths are handed over absolute: a running instance may live in another folder.
  if [ -e "$a" ]; then args+=("$(realpath "$a")"); else args+=("$a"); fi
done
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Built. Sonavelle needs a graphical display to start (DISPLAY or WAYLAND_DISPLAY is not set)." >&2
  exit 1
fi
exec "$BUILD/bin/sonavelle" "${args[@]}"
