#!/usr/bin/env bash
# The Spectrogram command's road in the running editor: the file opened,
# Edit > Select All, Analysis > Spectrogram, OK on the dialog's defaults
# (width 640, FFT 4096), timed from the OK until the result window's title
# shows (the task, its hand-over and the window). Driven with xdotool on a
# private Xvfb display, a fresh editor per run. The title is watched with
# xprop -spy, which reports each change of the main window's name as the
# display server gets it: a poll that starts a program every 20 ms added
# 0.15 to 0.45 s of its own under load. The clock starts before the program
# that presses OK starts (its start-up, some 20 to 60 ms under load, counts).
#
# Usage: spectrogram_editor_road.sh <release build dir> <file> [runs (5)]
# Prints each run and the min and median; the task alone on the same file:
#   bench_analysis <file> --spectrogram-runs N
set -euo pipefail
BUILD=$(realpath "$1")
FILE=$(realpath "$2")
RUNS=${3:-5}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/editor-spectrogram.XXXXXX")
trap 'kill ${pid:-} "${XVFB_PID:-}" 2>/dev/null || true; rm -rf "$WORK"' EXIT
trap 'exit 3' INT TERM
# A display of its own, sized so the controls sit where the clicks below
# expect them.
. "$(dirname "$0")/../shell/editor_display.sh"
base=$(basename "$FILE")
base=${base%.*}

one_run() {
    local w d name t0 t1
    "$BUILD/bin/sonavelle" "$FILE" >"$WORK/editor.log" 2>&1 &
    pid=$!
    w=
    for _ in $(seq 1 600); do
        w=$(xdotool search --onlyvisible --name "^$base" 2>/dev/null | head -1) && [ -n "$w" ] && break
        sleep 0.1
    done
    sleep 4 # the open task ends (the command waits while the document is busy)
    xdotool key ctrl+a; sleep 0.5
    xdotool key alt+a; sleep 0.7; xdotool key Return # Analysis > Spectrogram
    d=
    for _ in $(seq 1 100); do
        d=$(xdotool search --onlyvisible --name "Spectrogram" 2>/dev/null | head -1) && [ -n "$d" ] && break
        sleep 0.1
    done
    [ -n "$d" ] || { echo "no settings dialog" >&2; exit 2; }
    # The watcher prints the name it finds first, then each change.
    coproc SPY { exec stdbuf -oL xprop -spy -id "$w" _NET_WM_NAME; }
    IFS= read -r -t 10 name <&"${SPY[0]}" || { echo "no title watcher" >&2; exit 2; }
    sleep 0.5
    t0=$EPOCHREALTIME
    xdotool key Return
    t1=
    while IFS= read -r -t 600 name <&"${SPY[0]}"; do
        case "$name" in *spectrogram*) t1=$EPOCHREALTIME; break ;; esac
    done
    kill "$SPY_PID" 2>/dev/null || true
    wait "$SPY_PID" 2>/dev/null || true
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    [ -n "$t1" ] || { echo "no result window" >&2; exit 2; }
    echo "$t1 - $t0" | bc
}

declare -a T
for r in $(seq 1 "$RUNS"); do
    T+=("$(one_run)")
    echo "run $r: ${T[-1]} s"
done
printf '%s\n' "${T[@]}" | sort -g | awk '{v[NR]=$1} END {m=(NR%2)?v[(NR+1)/2]:(v[NR/2]+v[NR/2+1])/2; printf "editor road: min %.3f s median %.3f s over %d runs\n", v[1], m, NR}'
