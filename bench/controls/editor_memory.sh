#!/usr/bin/env bash
# Peak resident memory of the running Release editor: empty (no document),
# then with each file given opened from the command line and drawn whole.
# A fresh editor per case on a private Xvfb display; the peak (VmHWM) and
# the resident memory (VmRSS) are read from /proc once the open has ended
# and the memory has stayed put for a few seconds.
#
# Usage: editor_memory.sh <release build dir> [file ...]
# With HEAPTRACK=<folder> each editor runs under heaptrack, its data left in
# the folder (heaptrack_print shows where the peak went).
set -euo pipefail
BUILD=$(realpath "$1")
shift
WORK=$(mktemp -d "${TMPDIR:-/tmp}/editor-memory.XXXXXX")
trap 'kill ${pid:-} "${XVFB_PID:-}" 2>/dev/null || true; rm -rf "$WORK"' EXIT
trap 'exit 3' INT TERM
. "$(dirname "$0")/../shell/editor_display.sh"

status_kib() { # pid field
    awk -v f="$2:" '$1 == f {print $2}' "/proc/$1/status" 2>/dev/null || echo 0
}

# The editor's own process id (heaptrack starts it as a child).
editor_pid() { # launcher pid
    local p=$1 c
    for _ in $(seq 1 100); do
        [ "$(cat "/proc/$p/comm" 2>/dev/null)" = sonavelle ] && { echo "$p"; return; }
        c=$(pgrep -P "$p" -x sonavelle 2>/dev/null | head -1 || true)
        [ -n "$c" ] && { echo "$c"; return; }
        sleep 0.1
    done
    echo "$p"
}

one_case() { # label [file]
    local label=$1 epid last=-1 same=0 hwm rss anon file name
    shift
    if [ -n "${HEAPTRACK:-}" ]; then
        heaptrack -o "$HEAPTRACK/$label" "$BUILD/bin/sonavelle" "$@" >"$WORK/editor.log" 2>&1 &
    else
        "$BUILD/bin/sonavelle" "$@" >"$WORK/editor.log" 2>&1 &
    fi
    pid=$!
    epid=$(editor_pid "$pid")
    name=Sonavelle
    [ $# -gt 0 ] && { name=$(basename "$1"); name=${name%.*}; }
    for _ in $(seq 1 600); do
        xdotool search --onlyvisible --name "^$name" >/dev/null 2>&1 && break
        sleep 0.1
    done
    # Settled: the peak unchanged and the editor idle (under 6 % of a core)
    # for 5 s: the open task and the paints are done.
    local cpu lastcpu=0
    for _ in $(seq 1 1200); do
        hwm=$(status_kib "$epid" VmHWM)
        cpu=$(awk '{print $14 + $15}' "/proc/$epid/stat" 2>/dev/null || echo 0)
        # (heaptrack keeps the editor busy: only the peak counts there.)
        [ -n "${HEAPTRACK:-}" ] && cpu=$lastcpu
        if [ "$hwm" = "$last" ] && [ $((cpu - lastcpu)) -le 3 ]; then same=$((same + 1)); else same=0; last=$hwm; fi
        lastcpu=$cpu
        [ $same -ge 10 ] && break
        sleep 0.5
    done
    rss=$(status_kib "$epid" VmRSS)
    anon=$(status_kib "$epid" RssAnon)
    file=$(status_kib "$epid" RssFile)
    # Resident = anonymous (heap, stacks, the program's own data) + mapped
    # files (the code and read-only data of the program and its libraries).
    printf '%-12s peak %7.1f MiB  resident %7.1f MiB = anonymous %7.1f + files %7.1f\n' "$label" \
        "$(echo "$hwm / 1024" | bc -l)" "$(echo "$rss / 1024" | bc -l)" "$(echo "$anon / 1024" | bc -l)" \
        "$(echo "$file / 1024" | bc -l)"
    # The editor itself, so that heaptrack's launcher writes out its data.
    kill "$epid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

one_case empty
for f in "$@"; do
    one_case "$(basename "${f%.*}")" "$(realpath "$f")"
done
