#!/usr/bin/env bash
# The batch wizard's road in the running editor against the command-line
# loops, interleaved run by run so that a change of load touches both:
#   the wizard, 20 short files to WAV (16 bit)  vs  sox in.wav -b 16 out.wav, one process per file
#   the wizard, the same files to MP3           vs  sox in.wav -t wav - | lame --cbr -b 128 -m s --noreplaygain
# The wizard is driven as a user drives it (xdotool on a private Xvfb
# display): File > Batch Processing Wizard, Add files (all of the folder),
# Next, the file type, the target folder, Start; the time runs from the
# click on Start until the wizard's window has closed.
#
# Usage: editor_batch.sh <release build dir> <folder of WAV files> [runs (5)]
# Needs Xvfb, xdotool, sqlite3, sox and lame. Prints each run and the min and
# median of both sides and of the per-run ratios.
set -euo pipefail
BUILD=$(realpath "$1")
SRC=$(realpath "$2")
RUNS=${3:-5}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/editor-batch.XXXXXX")
trap 'kill ${pid:-} "${XVFB_PID:-}" 2>/dev/null || true; rm -rf "$WORK"' EXIT
trap 'exit 3' INT TERM

# A display of its own, sized so the controls sit where the clicks below
# expect them.
. "$(dirname "$0")/../shell/editor_display.sh"
"$(dirname "$0")/../../scripts/register-servers.sh" "$BUILD"

# Sets a text value of the editor's General settings (UTF-16 as stored).
set_general() { # name value
    local hex
    hex=$(printf '%s' "$2" | iconv -f utf-8 -t utf-16le | xxd -p | tr -d '\n')0000
    sqlite3 "$SONAVELLE_HOME/hkcu.db" "update vals set data=X'$hex' where fold=upper('$1');"
}
set_general_int() { # name value
    local hex
    hex=$(printf '%08x' "$2" | sed 's/\(..\)\(..\)\(..\)\(..\)/\4\3\2\1/')
    sqlite3 "$SONAVELLE_HOME/hkcu.db" "update vals set data=X'$hex' where fold=upper('$1');"
}

# One run of the wizard; prints its seconds. type: the position of the file
# type in the wizard's list (from 1), out: the target folder.
wizard() { # type out
    local type=$1 out=$2 w name t0 t1
    rm -rf "$out"
    mkdir -p "$out"
    if [ -f "$SONAVELLE_HOME/hkcu.db" ]; then
        set_general LastAudioDir "$SRC"
        set_general_int LastSaveFilter "$type"
    fi
    # Started in the source folder: the file chooser opens there before the
    # settings hold a folder.
    (cd "$SRC" && exec "$BUILD/bin/sonavelle" >"$WORK/editor.log" 2>&1) &
    pid=$!
    w=
    for _ in $(seq 1 300); do
        w=$(xdotool search --onlyvisible --name "Sonavelle" 2>/dev/null | head -1) && [ -n "$w" ] && break
        sleep 0.1
    done
    sleep 3
    xdotool key Escape; sleep 0.5                         # the start dialog
    xdotool key alt+f; sleep 0.7; xdotool key b; sleep 2  # File > Batch Processing Wizard
    xdotool mousemove 770 169 click 1; sleep 2            # Add files
    xdotool mousemove 300 83 click 1; sleep 0.3           # the first file, then all of them
    xdotool key ctrl+a; sleep 0.3; xdotool key Return; sleep 1.5
    xdotool mousemove 806 560 click 1; sleep 1.5          # Next
    xdotool mousemove 359 301 click --repeat 3 --delay 50 1
    xdotool type "$out"; sleep 0.5                        # the target folder
    xdotool mousemove 825 560                             # Start
    t0=$(date +%s.%N)
    xdotool click 1
    for _ in $(seq 1 15000); do
        name=$(xdotool getwindowname "$w" 2>/dev/null || true)
        case "$name" in *Wizard*) ;; *) break ;; esac
        sleep 0.02
    done
    t1=$(date +%s.%N)
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    if [ "$(ls "$out" | wc -l)" -ne "$(ls "$SRC"/*.wav | wc -l)" ]; then
        echo "the wizard wrote $(ls "$out" | wc -l) files into $out" >&2
        exit 2
    fi
    echo "$t1 - $t0" | bc
}

sox_wav() {
    local t0 t1 f
    rm -rf "$WORK/ref"; mkdir -p "$WORK/ref"
    t0=$(date +%s.%N)
    for f in "$SRC"/*.wav; do sox "$f" -b 16 "$WORK/ref/$(basename "$f")"; done
    t1=$(date +%s.%N)
    echo "$t1 - $t0" | bc
}

sox_lame() {
    local t0 t1 f
    rm -rf "$WORK/ref"; mkdir -p "$WORK/ref"
    t0=$(date +%s.%N)
    for f in "$SRC"/*.wav; do
        sox "$f" -t wav - | lame --quiet --cbr -b 128 -m s --noreplaygain - "$WORK/ref/$(basename "$f" .wav).mp3"
    done
    t1=$(date +%s.%N)
    echo "$t1 - $t0" | bc
}

# The first run (MP3, the list's first type) writes the settings the later
# runs set beforehand.
wizard 1 "$WORK/out-mp3" >/dev/null
declare -a OW OS OM OL
for r in $(seq 1 "$RUNS"); do
    OW+=("$(wizard 2 "$WORK/out-wav")")
    OS+=("$(sox_wav)")
    OM+=("$(wizard 1 "$WORK/out-mp3")")
    OL+=("$(sox_lame)")
    echo "run $r: WAV ours ${OW[-1]} s, sox ${OS[-1]} s | MP3 ours ${OM[-1]} s, sox|lame ${OL[-1]} s"
done

stats() { # values... -> "min median"
    printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {m=(NR%2)?v[(NR+1)/2]:(v[NR/2]+v[NR/2+1])/2; printf "%.3f %.3f", v[1], m}'
}
ratios() { # a[] b[] -> ratios
    local -n a=$1 b=$2
    local i
    for i in "${!a[@]}"; do echo "${a[$i]} / ${b[$i]}" | bc -l; done
}
echo
echo "| road | ours min / median (s) | peer min / median (s) | ratio of the mins | median of the run ratios |"
echo "|---|---:|---:|---:|---:|"
for road in WAV MP3; do
    if [ $road = WAV ]; then o=("${OW[@]}"); p=("${OS[@]}"); peer="sox loop"; else o=("${OM[@]}"); p=("${OL[@]}"); peer="sox piped to lame loop"; fi
    read -r omin omed <<<"$(stats "${o[@]}")"
    read -r pmin pmed <<<"$(stats "${p[@]}")"
    read -r _ rmed <<<"$(stats $(ratios o p))"
    printf '| %s, %d files, against the %s | %s / %s | %s / %s | %.2f | %.2f |\n' "$road" "$(ls "$SRC"/*.wav | wc -l)" "$peer" \
        "$omin" "$omed" "$pmin" "$pmed" "$(echo "$omin / $pmin" | bc -l)" "$rmed"
done
