#!/usr/bin/env bash
# Throughput and memory of convert_veltrox_raw on large synthetic logs, each measured side by side
# with the floor: the time cat takes to write the same output bytes (observation and navigation
# file) to a new file on the same disk.
#
#   bench/run_bench.sh [--quick] [--runs N] [--no-callgrind] [--keep]
#
# Environment: BUILD (build directory, default build/release), DATA (where logs and outputs go,
# default build/bench-data: it must lie on the disk whose speed is being compared).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build/release}
DATA=${DATA:-$ROOT/build/bench-data}
RUNS=3
QUICK=0
CALLGRIND=1
KEEP=0
while [ $# -gt 0 ]; do
    case "$1" in
        --quick) QUICK=1 ;;
        --runs) RUNS=$2; shift ;;
        --no-callgrind) CALLGRIND=0 ;;
        --keep) KEEP=1 ;;
        *) echo "usage: $0 [--quick] [--runs N] [--no-callgrind] [--keep]" >&2; exit 2 ;;
    esac
    shift
done

if [ ! -x /usr/bin/time ]; then
    echo "bench: /usr/bin/time is missing (Debian package 'time')" >&2
    exit 1
fi

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target convert_veltrox_raw biglog >/dev/null
CONVERT=$BUILD/convert_veltrox_raw
BIGLOG=$BUILD/biglog
mkdir -p "$DATA"

# name | biglog arguments | notes
if [ "$QUICK" = 1 ]; then
    CASES=(
        "e5-10M|--size 10M|0xE5, 24 GLONASS slots"
        "e5-100M|--size 100M|0xE5, 24 GLONASS slots"
        "e5-100M-8slots|--size 100M --glonass-slots 8|0xE5, 8 GLONASS slots"
        "e5-200M|--size 200M|0xE5, 24 GLONASS slots"
        "dcdd-100M|--size 100M --original|0xDC + 0xDD"
    )
    PAIR=("e5-100M" "e5-200M")
    CALLGRIND_SIZE=5M
else
    CASES=(
        "e5-100M|--size 100M|0xE5, 24 GLONASS slots"
        "e5-1G|--size 1G|0xE5, 24 GLONASS slots"
        "e5-1G-8slots|--size 1G --glonass-slots 8|0xE5, 8 GLONASS slots"
        "e5-2G|--size 2G|0xE5, 24 GLONASS slots"
        "dcdd-1G|--size 1G --original|0xDC + 0xDD"
    )
    PAIR=("e5-1G" "e5-2G")
    CALLGRIND_SIZE=20M
fi

median() { sort -g | awk '{v[NR]=$1} END {if (NR%2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }

# Runs a command under /usr/bin/time; prints "wall user sys maxrss_kib", the wall time from the
# shell's microsecond clock (the 10 ms steps of /usr/bin/time are too coarse for the floor).
timed() {
    local out=$DATA/time.txt t0 t1
    t0=$EPOCHREALTIME
    /usr/bin/time -f '%U %S %M' -o "$out" "$@" >/dev/null 2>&1 || true
    t1=$EPOCHREALTIME
    awk -v a="$t0" -v b="$t1" -v r="$(tail -n 1 "$out")" 'BEGIN {printf "%.3f %s\n", b - a, r}'
}

declare -A CONV_S FLOOR_S RATIO RSS IN_B OUT_B
printf '%-16s %9s %9s %10s %9s %7s %9s  %s\n' case "in MiB" "out MiB" "convert s" "floor s" ratio \
    "RSS MiB" notes
for c in "${CASES[@]}"; do
    IFS='|' read -r name args notes <<<"$c"
    log=$DATA/$name.raw
    # shellcheck disable=SC2086
    [ -s "$log" ] || "$BIGLOG" $args "$log" 2>/dev/null
    obs=${log%???}obs
    nav=${log%???}nav
    conv=()
    floor=()
    ratios=()
    rss=()
    for ((r = 0; r < RUNS; r++)); do
        rm -f "$obs" "$nav" "$DATA/floor.out"
        sync
        read -r wall _ _ maxrss < <(timed "$CONVERT" "$log" A -dual_freq)
        conv+=("$wall")
        rss+=("$maxrss")
        sync
        read -r fwall _ _ _ < <(timed sh -c "exec cat '$obs' '$nav' > '$DATA/floor.out'")
        floor+=("$fwall")
        ratios+=("$(awk -v a="$wall" -v b="$fwall" 'BEGIN {printf "%.3f", (b > 0 ? a / b : 0)}')")
    done
    IN_B[$name]=$(stat -c %s "$log")
    OUT_B[$name]=$(($(stat -c %s "$obs") + $(stat -c %s "$nav")))
    CONV_S[$name]=$(printf '%s\n' "${conv[@]}" | median)
    FLOOR_S[$name]=$(printf '%s\n' "${floor[@]}" | median)
    RATIO[$name]=$(printf '%s\n' "${ratios[@]}" | median)
    RSS[$name]=$(printf '%s\n' "${rss[@]}" | sort -g | tail -n 1)
    printf '%-16s %9.1f %9.1f %10.3f %9.3f %7.2f %9.1f  %s\n' "$name" \
        "$(awk -v b="${IN_B[$name]}" 'BEGIN {print b / 1048576}')" \
        "$(awk -v b="${OUT_B[$name]}" 'BEGIN {print b / 1048576}')" \
        "${CONV_S[$name]}" "${FLOOR_S[$name]}" "${RATIO[$name]}" \
        "$(awk -v k="${RSS[$name]}" 'BEGIN {print k / 1024}')" "$notes"
    rm -f "$DATA/floor.out"
    if [ "$KEEP" = 0 ]; then
        rm -f "$obs" "$nav"
    fi
done

small=${PAIR[0]}
big=${PAIR[1]}
echo
awk -v a="${CONV_S[$big]}" -v b="${CONV_S[$small]}" -v n="$big" -v m="$small" \
    'BEGIN {printf "time %s / time %s: %.2f\n", n, m, (b > 0 ? a / b : 0)}'
awk -v a="${IN_B[$big]}" -v b="${IN_B[$small]}" 'BEGIN {printf "(input size ratio %.2f)\n", a / b}'

if [ "$CALLGRIND" = 1 ]; then
    if ! command -v valgrind >/dev/null; then
        echo "instructions per input byte: valgrind is missing (Debian package 'valgrind')"
        exit 0
    fi
    log=$DATA/callgrind-$CALLGRIND_SIZE.raw
    [ -s "$log" ] || "$BIGLOG" --size "$CALLGRIND_SIZE" "$log" 2>/dev/null
    rm -f "$DATA"/callgrind.out.*
    valgrind --tool=callgrind --callgrind-out-file="$DATA/callgrind.out.convert" \
        "$CONVERT" "$log" A -dual_freq >/dev/null 2>"$DATA/callgrind.txt" || true
    ir=$(sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' "$DATA/callgrind.txt" | tail -n 1)
    bytes=$(stat -c %s "$log")
    awk -v ir="$ir" -v b="$bytes" -v s="$CALLGRIND_SIZE" \
        'BEGIN {printf "instructions per input byte (callgrind, %s log): %.1f\n", s, ir / b}'
    echo "profile: callgrind_annotate $DATA/callgrind.out.convert | head -40"
    rm -f "${log%???}obs" "${log%???}nav"
fi
