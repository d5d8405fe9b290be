#!/usr/bin/env bash
# Throughput and memory of convert_veltrox_raw on large synthetic logs, each measured side by side
# with the floor: the time cat takes to write the same output bytes (observation and navigation
# file) to a new file on the same disk. Prints, in one run: per log the conversion time (median
# and best, with its user and system time), the floor (median and best), both ratios and the
# peak resident memory, and beside them a second floor: dd writing the same bytes in 32 KiB
# writes, the write size the program uses (cat copies inside the system, and on some machines
# its time depends on what ran before it far more than that of small writes); the time of the
# 2 GiB log over the 1 GiB log; instructions per input byte (callgrind) for both measurement
# kinds, of this build and, with BEFORE set, of another build. The cases: the 0xE5 logs of 24
# and 8 GLONASS slots, the 0xDC + 0xDD log, one processor, -all_signals, the later file forms
# (-rinex 4.00, -split 1h, -crx -gz: its floor writes only the compressed bytes) and logs of
# 256 MiB whose output stays in the system's cache (where the processing, not the disk,
# decides). Each conversion writes into a folder of its own (-out_dir); the floors write the
# same files' bytes, all of them.
#
#   bench/run_bench.sh [--quick] [--runs N] [--settle S] [--no-callgrind] [--keep] [--compressed]
#
# Then -crx -gz side by side with the plain conversion and with the pipeline "plain conversion,
# then the Compact RINEX compressor, then gzip -6" (RNX2CRX names the compressor, by default the
# independent readers' bin/rnx2crx beside the project; without it the pipeline is left out), on
# the 1 GiB log (100 MiB with --quick), with peak memory; --compressed runs that table alone.
#
# Environment: BUILD (build directory, default build/release), DATA (where logs and outputs go,
# default build/bench-data: it must lie on the disk whose speed is being compared), BEFORE (a
# second convert_veltrox_raw whose instruction counts are printed beside this build's).
#
# Every timed run starts from the same state, whichever kind of run came before it: the outputs
# of the earlier runs are deleted (what of them is still unwritten is then never written), the
# disk is synced and the machine is left idle for SETTLE seconds, so that no run pays for the
# write-back of another. The floor copies the output of an untimed conversion made first. The
# order alternates (convert, floor, 32 KiB floor; then the reverse) all the same.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build/release}
DATA=${DATA:-$ROOT/build/bench-data}
RUNS=4
SETTLE=3
QUICK=0
CALLGRIND=1
KEEP=0
COMPRESSED_ONLY=0
RNX2CRX=${RNX2CRX:-$ROOT/../shared/readers/bin/rnx2crx}
while [ $# -gt 0 ]; do
    case "$1" in
        --quick) QUICK=1 ;;
        --runs) RUNS=$2; shift ;;
        --settle) SETTLE=$2; shift ;;
        --no-callgrind) CALLGRIND=0 ;;
        --keep) KEEP=1 ;;
        --compressed) COMPRESSED_ONLY=1 ;;
        *)
            echo "usage: $0 [--quick] [--runs N] [--settle S] [--no-callgrind] [--keep] [--compressed]" >&2
            exit 2
            ;;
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
export SOURCE_DATE_EPOCH=1700000000

# name | biglog arguments | notes | command prefix of the timed conversions | log of another case
# | conversion options (default "A -dual_freq")
# The case run under "taskset -c 0" shows the program on one processor, where it writes without
# its writer thread; the -all_signals case writes every signal of the same log.
if [ "$QUICK" = 1 ]; then
    CASES=(
        "e5-10M|--size 10M|0xE5, 24 GLONASS slots"
        "e5-100M|--size 100M|0xE5, 24 GLONASS slots"
        "e5-100M-8slots|--size 100M --glonass-slots 8|0xE5, 8 GLONASS slots"
        "e5-200M|--size 200M|0xE5, 24 GLONASS slots"
        "dcdd-100M|--size 100M --original|0xDC + 0xDD"
        "e5-100M-1cpu||0xE5, 24 GLONASS slots, one processor|taskset -c 0|e5-100M"
        "e5-100M-all||0xE5, 24 GLONASS slots, -all_signals||e5-100M|-all_signals"
        "e5-100M-v4||0xE5, 24 GLONASS slots, -rinex 4.00||e5-100M|A -dual_freq -rinex 4.00"
        "e5-100M-split||0xE5, 24 GLONASS slots, -split 1h||e5-100M|A -dual_freq -split 1h"
        "e5-100M-crxgz||0xE5, 24 GLONASS slots, -crx -gz||e5-100M|A -dual_freq -crx -gz"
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
        "e5-1G-1cpu||0xE5, 24 GLONASS slots, one processor|taskset -c 0|e5-1G"
        "e5-1G-all||0xE5, 24 GLONASS slots, -all_signals||e5-1G|-all_signals"
        "e5-1G-v4||0xE5, 24 GLONASS slots, -rinex 4.00||e5-1G|A -dual_freq -rinex 4.00"
        "e5-1G-split||0xE5, 24 GLONASS slots, -split 1h||e5-1G|A -dual_freq -split 1h"
        "e5-1G-crxgz||0xE5, 24 GLONASS slots, -crx -gz||e5-1G|A -dual_freq -crx -gz"
        "e5-256M|--size 256M|0xE5, 24 GLONASS slots, output in the cache"
        "dcdd-256M|--size 256M --original|0xDC + 0xDD, output in the cache"
        "e5-256M-all||0xE5, 24 GLONASS slots, -all_signals, output in the cache||e5-256M|-all_signals"
    )
    PAIR=("e5-1G" "e5-2G")
    CALLGRIND_SIZE=20M
fi

median() { sort -g | awk '{v[NR]=$1} END {if (NR%2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }
minimum() { sort -g | head -n 1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}'; }

# Runs a command under /usr/bin/time; prints "wall user sys maxrss_kib", the wall time from the
# shell's microsecond clock (the 10 ms steps of /usr/bin/time are too coarse for the floor).
timed() {
    local out=$DATA/time.txt t0 t1
    t0=$EPOCHREALTIME
    /usr/bin/time -f '%U %S %M' -o "$out" "$@" >/dev/null 2>&1 || true
    t1=$EPOCHREALTIME
    awk -v a="$t0" -v b="$t1" -v r="$(tail -n 1 "$out")" 'BEGIN {printf "%.3f %s\n", b - a, r}'
}

# ---- Compressed output ---------------------------------------------------------------------
# -crx -gz beside the plain conversion and the pipeline that gives the same files.
compressed_table() {
    local name=$1 args=$2 log=$DATA/$1.raw base
    # shellcheck disable=SC2086
    [ -s "$log" ] || "$BIGLOG" $args "$log" 2>/dev/null
    base=${log%.raw}
    local plain=() compact=() packed=() pipe=() rss_plain=() rss_compact=() rss_packed=() rss_pipe=()
    local plain_out=0 compact_out=0
    local wall user sys maxrss
    "$CONVERT" "$log" >/dev/null 2>&1 || true  # the log in the system's cache
    for ((r = 0; r < RUNS; r++)); do
        rm -f "$base".obs "$base".nav "$base".crx* "$base".nav.gz "$base".pipe.*
        sync
        sleep "$SETTLE"
        read -r wall user sys maxrss < <(timed "$CONVERT" "$log")
        plain+=("$wall")
        rss_plain+=("$maxrss")
        plain_out=$(($(stat -c %s "$base.obs") + $(stat -c %s "$base.nav")))
        if [ -x "$RNX2CRX" ]; then
            rm -f "$base".nav
            sync
            sleep "$SETTLE"
            read -r wall user sys maxrss < <(timed sh -c "'$CONVERT' '$log' >/dev/null && '$RNX2CRX' - < '$base.obs' > '$base.pipe.crx' && gzip -6 -c '$base.pipe.crx' > '$base.pipe.crx.gz' && gzip -6 -c '$base.nav' > '$base.pipe.nav.gz'")
            pipe+=("$wall")
            rss_pipe+=("$maxrss")
        fi
        rm -f "$base".obs "$base".nav "$base".pipe.crx
        sync
        sleep "$SETTLE"
        read -r wall user sys maxrss < <(timed "$CONVERT" "$log" -crx)
        compact+=("$wall")
        rss_compact+=("$maxrss")
        compact_out=$(($(stat -c %s "$base.crx") + $(stat -c %s "$base.nav")))
        rm -f "$base".crx "$base".nav
        sync
        sleep "$SETTLE"
        read -r wall user sys maxrss < <(timed "$CONVERT" "$log" -crx -gz)
        packed+=("$wall")
        rss_packed+=("$maxrss")
    done
    local p_med k_med c_med x_med
    p_med=$(printf '%s\n' "${plain[@]}" | median)
    k_med=$(printf '%s\n' "${compact[@]}" | median)
    c_med=$(printf '%s\n' "${packed[@]}" | median)
    echo
    printf '%-12s %-14s %9s %9s %9s %8s\n' case run "median s" "best s" "MiB out" "RSS MiB"
    printf '%-12s %-14s %9.3f %9.3f %9.1f %8.1f\n' "$name" "plain" "$p_med" \
        "$(printf '%s\n' "${plain[@]}" | minimum)" \
        "$(awk -v b="$plain_out" 'BEGIN {print b / 1048576}')" \
        "$(printf '%s\n' "${rss_plain[@]}" | sort -g | tail -n 1 | awk '{print $1 / 1024}')"
    printf '%-12s %-14s %9.3f %9.3f %9.1f %8.1f\n' "$name" "-crx" "$k_med" \
        "$(printf '%s\n' "${compact[@]}" | minimum)" \
        "$(awk -v b="$compact_out" 'BEGIN {print b / 1048576}')" \
        "$(printf '%s\n' "${rss_compact[@]}" | sort -g | tail -n 1 | awk '{print $1 / 1024}')"
    printf '%-12s %-14s %9.3f %9.3f %9.1f %8.1f\n' "$name" "-crx -gz" "$c_med" \
        "$(printf '%s\n' "${packed[@]}" | minimum)" \
        "$(awk -v b="$(($(stat -c %s "$base.crx.gz") + $(stat -c %s "$base.nav.gz")))" 'BEGIN {print b / 1048576}')" \
        "$(printf '%s\n' "${rss_packed[@]}" | sort -g | tail -n 1 | awk '{print $1 / 1024}')"
    if [ ${#pipe[@]} -gt 0 ]; then
        x_med=$(printf '%s\n' "${pipe[@]}" | median)
        printf '%-12s %-14s %9.3f %9.3f %9.1f %8.1f\n' "$name" "pipeline" "$x_med" \
            "$(printf '%s\n' "${pipe[@]}" | minimum)" \
            "$(awk -v b="$(($(stat -c %s "$base.pipe.crx.gz") + $(stat -c %s "$base.pipe.nav.gz")))" 'BEGIN {print b / 1048576}')" \
            "$(printf '%s\n' "${rss_pipe[@]}" | sort -g | tail -n 1 | awk '{print $1 / 1024}')"
        echo "-crx over plain: $(ratio "$k_med" "$p_med"); -crx -gz over plain: $(ratio "$c_med" "$p_med"); pipeline over -crx -gz: $(ratio "$x_med" "$c_med") (medians)"
    else
        echo "-crx over plain: $(ratio "$k_med" "$p_med"); -crx -gz over plain: $(ratio "$c_med" "$p_med") (medians); no pipeline: $RNX2CRX is missing"
    fi
    echo "(pipeline: the plain conversion, the compressor on its observation file, gzip -6 of the"
    echo "compact file and of the navigation file; RSS: the largest of its programs)"
    rm -f "$base".obs "$base".nav "$base".crx* "$base".nav.gz "$base".pipe.*
}
if [ "$COMPRESSED_ONLY" = 1 ]; then
    if [ "$QUICK" = 1 ]; then
        compressed_table e5-100M "--size 100M"
    else
        compressed_table e5-1G "--size 1G"
    fi
    exit 0
fi

declare -A CONV_S IN_B FLOOR_S
echo "processors: $(nproc) (the process may use), machine: $(grep -c ^processor /proc/cpuinfo)"
printf '%-15s %7s %7s %8s %6s %6s %8s %8s %8s %6s %6s %7s  %s\n' case "in MiB" "out MiB" \
    "convert" user sys "best cv" "floor" "best fl" ratio "r best" "RSS MiB" notes
for c in "${CASES[@]}"; do
    IFS='|' read -r name args notes prefix log_of options <<<"$c"
    # shellcheck disable=SC2206
    opts=(${options:-A -dual_freq})
    log=$DATA/${log_of:-$name}.raw
    # shellcheck disable=SC2086
    [ -s "$log" ] || "$BIGLOG" $args "$log" 2>/dev/null
    # shellcheck disable=SC2206
    wrap=($prefix)
    # Every conversion writes into a folder of its own (-out_dir), whatever the files of its
    # options are (one pair, a pair per hour, compressed names); the floor writes the same bytes.
    out_dir=$DATA/out
    floor_out=$DATA/floor.out
    floor_src=$DATA/floor-src
    rm -rf "$out_dir" "$floor_src"
    mkdir -p "$out_dir"
    # The floor's input, and the log in the system's cache as for every timed run.
    "$CONVERT" "$log" "${opts[@]}" -out_dir "$out_dir" >/dev/null 2>&1 || true
    mv "$out_dir" "$floor_src"
    mkdir -p "$out_dir"
    floor_files=$(find "$floor_src" -type f | sort | tr '\n' ' ')
    conv=()
    users=()
    syss=()
    floor=()
    floor32=()
    rss=()
    settle() {
        rm -rf "$out_dir" "$floor_out"
        mkdir -p "$out_dir"
        sync
        sleep "$SETTLE"
    }
    convert_once() {
        settle
        local wall user sys maxrss
        read -r wall user sys maxrss < <(timed "${wrap[@]}" "$CONVERT" "$log" "${opts[@]}" -out_dir "$out_dir")
        conv+=("$wall")
        users+=("$user")
        syss+=("$sys")
        rss+=("$maxrss")
    }
    floor_once() {
        settle
        local fwall
        read -r fwall _ _ _ < <(timed sh -c "exec cat $floor_files > '$floor_out'")
        floor+=("$fwall")
    }
    floor32_once() {
        settle
        local fwall
        read -r fwall _ _ _ < <(timed sh -c "exec > '$floor_out'; for f in $floor_files; do dd if=\$f bs=32k status=none; done")
        floor32+=("$fwall")
    }
    for ((r = 0; r < RUNS; r++)); do
        if ((r % 2 == 0)); then
            convert_once
            floor_once
            floor32_once
        else
            floor32_once
            floor_once
            convert_once
        fi
    done
    IN_B[$name]=$(stat -c %s "$log")
    out_b=$(find "$floor_src" -type f -printf '%s\n' | awk '{n += $1} END {print n + 0}')
    CONV_S[$name]=$(printf '%s\n' "${conv[@]}" | median)
    FLOOR_S[$name]=$(printf '%s\n' "${floor32[@]}" | median)
    conv_best=$(printf '%s\n' "${conv[@]}" | minimum)
    floor_med=$(printf '%s\n' "${floor[@]}" | median)
    floor_best=$(printf '%s\n' "${floor[@]}" | minimum)
    f32_med=$(printf '%s\n' "${floor32[@]}" | median)
    f32_best=$(printf '%s\n' "${floor32[@]}" | minimum)
    max_rss=$(printf '%s\n' "${rss[@]}" | sort -g | tail -n 1)
    printf '%-15s %7.1f %7.1f %8.3f %6.2f %6.2f %8.3f %8.3f %8.3f %6s %6s %7.1f  %s\n' "$name" \
        "$(awk -v b="${IN_B[$name]}" 'BEGIN {print b / 1048576}')" \
        "$(awk -v b="$out_b" 'BEGIN {print b / 1048576}')" \
        "${CONV_S[$name]}" "$(printf '%s\n' "${users[@]}" | median)" \
        "$(printf '%s\n' "${syss[@]}" | median)" "$conv_best" "$floor_med" "$floor_best" \
        "$(ratio "${CONV_S[$name]}" "$floor_med")" "$(ratio "$conv_best" "$floor_best")" \
        "$(awk -v k="$max_rss" 'BEGIN {print k / 1024}')" "$notes"
    echo "    convert s: ${conv[*]}   floor s: ${floor[*]}"
    echo "    32 KiB floor: median $f32_med best $f32_best, ratio $(ratio "${CONV_S[$name]}" "$f32_med") / $(ratio "$conv_best" "$f32_best")   s: ${floor32[*]}"
    rm -rf "$floor_out" "$out_dir"
    if [ "$KEEP" = 1 ]; then
        rm -rf "$DATA/$name.out"
        mv "$floor_src" "$DATA/$name.out"
    else
        rm -rf "$floor_src"
    fi
done
echo "convert, best cv: median and shortest wall time of the conversion (user, sys: its median"
echo "processor times); floor, best fl: the same of the floor; ratio: median over median,"
echo "r best: shortest over shortest. 32 KiB floor: the same bytes written by dd in 32 KiB writes,"
echo "its ratios median over median / shortest over shortest."

if [ "$QUICK" = 1 ]; then
    compressed_table e5-100M "--size 100M"
else
    compressed_table e5-1G "--size 1G"
fi

small=${PAIR[0]}
big=${PAIR[1]}
echo
awk -v a="${CONV_S[$big]}" -v b="${CONV_S[$small]}" -v n="$big" -v m="$small" \
    'BEGIN {printf "time %s / time %s: %.2f\n", n, m, (b > 0 ? a / b : 0)}'
awk -v a="${IN_B[$big]}" -v b="${IN_B[$small]}" -v f="${FLOOR_S[$big]}" -v g="${FLOOR_S[$small]}" \
    'BEGIN {printf "(input size ratio %.2f; the 32 KiB floor of the same outputs: %.2f)\n", a / b, (g > 0 ? f / g : 0)}'

if [ "$CALLGRIND" = 1 ]; then
    if ! command -v valgrind >/dev/null; then
        echo "instructions per input byte: valgrind is missing (Debian package 'valgrind')"
        exit 0
    fi
    # Instructions of one program converting one log, per input byte.
    instructions_per_byte() {
        local prog=$1 log=$2 tag=$3 ir
        valgrind --tool=callgrind --callgrind-out-file="$DATA/callgrind.out.$tag" \
            "$prog" "$log" A -dual_freq >/dev/null 2>"$DATA/callgrind.$tag.txt" || true
        ir=$(sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' "$DATA/callgrind.$tag.txt" | tail -n 1)
        awk -v ir="$ir" -v b="$(stat -c %s "$log")" 'BEGIN {printf "%.1f (%.0f instructions)", ir / b, ir}'
        rm -f "${log%???}obs" "${log%???}nav"
    }
    echo
    for kind in "e5|" "dcdd|--original"; do
        IFS='|' read -r tag args <<<"$kind"
        log=$DATA/callgrind-$tag-$CALLGRIND_SIZE.raw
        # shellcheck disable=SC2086
        [ -s "$log" ] || "$BIGLOG" --size "$CALLGRIND_SIZE" $args "$log" 2>/dev/null
        echo "instructions per input byte, $tag $CALLGRIND_SIZE log: $(instructions_per_byte "$CONVERT" "$log" "$tag")"
        if [ -n "${BEFORE:-}" ]; then
            echo "    before ($BEFORE): $(instructions_per_byte "$BEFORE" "$log" "$tag-before")"
        fi
    done
    echo "profile: callgrind_annotate $DATA/callgrind.out.e5 | head -40"
fi
