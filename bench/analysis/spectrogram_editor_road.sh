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
# The editor runs with SONAVELLE_BENCH_TRACE set and reports its own clock
# from the dialog's OK to the task's end and to the result window's first
# paint, so one run gives the road and the task inside it under the same
# load. Each road is followed by the task alone on the same file
# (bench_analysis, three runs, their median) on the same cores, so that a
# change of the machine's load touches both sides of a pair alike.
#
# Usage: spectrogram_editor_road.sh <release build dir> <file> [runs (5)]
# Environment: CORES (the cores every program runs on, "2-7"); EDITORS (the
# editor binaries to compare, interleaved run by run; "<build>/bin/sonavelle").
# Prints each run and the min and median of every column.
set -euo pipefail
BUILD=$(realpath "$1")
FILE=$(realpath "$2")
RUNS=${3:-5}
CORES=${CORES:-2-7}
read -r -a EDITOR_BINS <<<"${EDITORS:-$BUILD/bin/sonavelle}"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/editor-spectrogram.XXXXXX")
trap 'kill ${pid:-} "${XVFB_PID:-}" 2>/dev/null || true; rm -rf "$WORK"' EXIT
trap 'exit 3' INT TERM
# A display of its own, sized so the controls sit where the clicks below
# expect them.
. "$(dirname "$0")/../shell/editor_display.sh"
base=$(basename "$FILE")
base=${base%.*}

# One road with the editor $1; prints "<road s> <task-start ms> <task-end ms>
# <first-paint ms> <UI ms>" (the last four from the editor's own trace, "-"
# when it wrote none; the last is the processor time the user interface
# thread used from the OK until the task's result reached it).
one_run() {
    local w d name t0 t1 start end paint ui
    SONAVELLE_BENCH_TRACE=1 taskset -c "$CORES" "$1" "$FILE" >"$WORK/editor.log" 2>&1 &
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
    # The window's first paint follows its title; the trace has its own clock.
    for _ in $(seq 1 100); do
        grep -q '^bench-trace .* first-paint ' "$WORK/editor.log" && break
        sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    [ -n "$t1" ] || { echo "no result window" >&2; exit 2; }
    # stage <name> [field]: the stage's clock (4) or thread time (5)
    stage() { awk -v s="$1" -v f="${2:-4}" '$1 == "bench-trace" && $3 == s {v = $f} END {print v ? v : "-"}' "$WORK/editor.log"; }
    start=$(stage task-start)
    end=$(stage task-end)
    paint=$(stage first-paint)
    ui=$(awk -v a="$(stage command 5)" -v b="$(stage result 5)" 'BEGIN {print (a == "-" || b == "-") ? "-" : b - a}')
    echo "$(echo "$t1 - $t0" | bc) $start $end $paint $ui"
}

# The task alone: the median of three runs, in seconds.
task_alone() {
    taskset -c "$CORES" "$BUILD/bin/bench_analysis" "$FILE" --spectrogram-runs 3 |
        sed -n 's/.* med \([0-9.]*\) s$/\1/p'
}

stats() { # min and median of the numbers on standard input
    sort -g | awk '{v[NR]=$1} END {if (!NR) {printf "-"; exit}
        m=(NR%2)?v[(NR+1)/2]:(v[NR/2]+v[NR/2+1])/2; printf "%.3f / %.3f", v[1], m}'
}

echo "load: $(cut -d' ' -f1-3 /proc/loadavg), cores $CORES"
echo "run editor road_s task_alone_s road/task trace_task_start_ms trace_task_end_ms trace_first_paint_ms paint/end ui_thread_ms"
: >"$WORK/rows"
for r in $(seq 1 "$RUNS"); do
    for e in "${!EDITOR_BINS[@]}"; do
        out=$(one_run "${EDITOR_BINS[$e]}")
        read -r road start end paint ui <<<"$out"
        alone=$(task_alone)
        ratio=$(echo "scale=3; $road / $alone" | bc)
        inner=-
        [ "$end" != - ] && [ "$paint" != - ] && inner=$(echo "scale=3; $paint / $end" | bc)
        echo "$r $e $road $alone $ratio $start $end $paint $inner $ui" | tee -a "$WORK/rows"
    done
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
for e in "${!EDITOR_BINS[@]}"; do
    echo "editor $e (${EDITOR_BINS[$e]}), min / median over $RUNS runs:"
    col() { awk -v e="$e" -v c="$1" '$2 == e && $c != "-" {print $c}' "$WORK/rows" | stats; }
    echo "  road $(col 3) s, task alone $(col 4) s, road / task $(col 5)"
    echo "  editor trace: OK to task start $(col 6) ms, to task end $(col 7) ms, to first paint $(col 8) ms," \
        "paint / end $(col 9); the interface thread's processor time until the result $(col 10) ms"
done
