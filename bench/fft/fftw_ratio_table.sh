#!/usr/bin/env bash
# The table of bench_simd7's RatioToFftw rows (ours and FFTW float alternating
# in one loop, from 16 points to 2^18, both directions), pinned to one core:
# per N and direction the min and median of our time and of FFTW's over the
# repetitions of all runs, the ratio of the mins and the median of the
# per-repetition ratios, as a Markdown table, with the load at each run.
#
# Usage: fftw_ratio_table.sh <release build dir> [core (6)] [repetitions (7)] [runs (1)]
set -euo pipefail
BUILD=$(realpath "$1")
CORE=${2:-6}
REPS=${3:-7}
RUNS=${4:-1}
DIR=$(mktemp -d "${TMPDIR:-/tmp}/fftw-ratio.XXXXXX")
trap 'rm -rf "$DIR"' EXIT
echo "core $CORE, $RUNS runs of $REPS repetitions"
for r in $(seq 1 "$RUNS"); do
    echo "run $r: load before $(cut -d' ' -f1-3 /proc/loadavg)"
    taskset -c "$CORE" "$BUILD/bin/bench_simd7" --benchmark_filter='RatioToFftw/' \
        --benchmark_repetitions="$REPS" --benchmark_min_time=0.05 \
        --benchmark_format=json --benchmark_out="$DIR/$r.json" --benchmark_out_format=json >/dev/null
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$DIR"/*.json <<'PY'
import json, statistics, sys
runs = {}
for path in sys.argv[1:]:
    for b in json.load(open(path))["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        _, direction, order = b["run_name"].split("/")
        runs.setdefault((direction, int(order)), []).append((b["ours_ns"], b["fftw_ns"], b["ratio"]))
def cell(direction, order):
    r = runs.get((direction, order))
    if not r:
        return ["-"] * 3
    ours, fftw, ratio = zip(*r)
    med = statistics.median
    return [f"{min(ours):.0f} / {med(ours):.0f}", f"{min(fftw):.0f} / {med(fftw):.0f}",
            f"{min(ours) / min(fftw):.2f} / {med(ratio):.2f}"]
print("| N | fwd ours min / med (ns) | fwd FFTW min / med (ns) | fwd ratio min / med "
      "| inv ours min / med (ns) | inv FFTW min / med (ns) | inv ratio min / med |")
print("|---:|---:|---:|---:|---:|---:|---:|")
for order in sorted({o for _, o in runs}):
    print("| " + " | ".join([str(1 << order)] + cell("forward", order) + cell("inverse", order)) + " |")
PY
