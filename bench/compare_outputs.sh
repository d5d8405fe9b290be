#!/usr/bin/env bash
# Converts a set of logs with two builds of convert_veltrox_raw and compares the observation and
# navigation files byte for byte (the creation stamps agree through SOURCE_DATE_EPOCH) and the
# console output. A change that is meant to speed the program up must leave every byte alone.
#
#   bench/compare_outputs.sh OLD_PROGRAM NEW_PROGRAM [WORK_DIR]
#
# With CORPUS set to a directory of fuzz seeds (fuzz_corpus_gen writes them: a byte choosing the
# constellations, a byte choosing the mode and options, a byte choosing the RINEX version and
# the output name, then the log), their logs are compared too, with the same selections.
#
# The logs: synthetic logs of both measurement kinds with more and with at most eight GLONASS
# slots, a 1 Hz log, the bundled examples, and a log of extended measurement frames whose values
# are random bit patterns (infinities, NaNs, huge and tiny magnitudes, negative zeros), each
# converted with several selections, with and without dual-frequency mode. Each run writes into
# a folder of its own (-out_dir); the folders must hold the same names and the same bytes.
#
# FORMS=1 adds selections of the later file forms (-rinex 3.05, 4.00 and 2.11, -crx, -gz,
# -split 1h, -long_names); the files of -gz are compared as gzip -d gives them back (the
# compressed bytes depend on the deflate library of the build). WRAP_NEW runs the new program
# under a command, e.g. WRAP_NEW="taskset -c 0" for one processor (no writer thread, no
# compression threads).
set -euo pipefail

if [ $# -lt 2 ]; then
    echo "usage: $0 OLD_PROGRAM NEW_PROGRAM [WORK_DIR]" >&2
    exit 2
fi
OLD=$(realpath "$1")
NEW=$(realpath "$2")
ROOT=$(cd "$(dirname "$0")/.." && pwd)
WORK=${3:-$ROOT/build/compare-outputs}
BIGLOG=${BIGLOG:-$(dirname "$NEW")/biglog}
export SOURCE_DATE_EPOCH=1700000000
mkdir -p "$WORK/logs" "$WORK/old" "$WORK/new"

logs=()
add_biglog() {
    local name=$1
    shift
    [ -s "$WORK/logs/$name.raw" ] || "$BIGLOG" "$@" "$WORK/logs/$name.raw" 2>/dev/null
    logs+=("$WORK/logs/$name.raw")
}
add_biglog e5-24slots --size 24M
add_biglog e5-8slots --size 12M --glonass-slots 8
add_biglog e5-1hz --size 4M --rate 1
add_biglog dcdd --size 16M --original
add_biglog dcdd-5slots --size 4M --original --glonass-slots 5
if [ -n "${CORPUS:-}" ]; then
    for f in "$CORPUS"/*; do
        tail -c +4 "$f" >"$WORK/logs/corpus-$(basename "$f").raw"
        logs+=("$WORK/logs/corpus-$(basename "$f").raw")
    done
fi
for f in "$ROOT"/examples/*.dat; do
    cp "$f" "$WORK/logs/"
    logs+=("$WORK/logs/$(basename "$f")")
done

# Extended measurement frames with random values, and the receiver position as random bits
# (left out with WILD=0, for builds that treat values too large for their fields differently).
if [ "${WILD:-1}" != 0 ]; then
python3 - "$WORK/logs/wild.raw" <<'EOF'
import random, struct, sys
rng = random.Random(5)
def frame(payload):
    cks = 0
    for b in payload:
        cks ^= b
    return b"\xa0\xa1" + struct.pack(">H", len(payload)) + payload + bytes([cks]) + b"\r\n"
def wild_f64():
    k = rng.random()
    if k < 0.5:
        return struct.pack(">Q", rng.getrandbits(64))
    if k < 0.8:
        return struct.pack(">d", rng.uniform(-2e10, 2e10))
    return struct.pack(">d", rng.choice([0.0, -0.0, 0.0005, -0.0005, 9999999999.9995,
                                          -999999999.9995, 1e15, 1e300, float("inf"),
                                          float("nan"), 5e-324]))
def wild_f32():
    if rng.random() < 0.5:
        return struct.pack(">I", rng.getrandbits(32))
    return struct.pack(">f", rng.uniform(-5e4, 5e4))
out = bytearray()
tow = 100000000
codes = [(0, 0), (0, 2), (1, 0), (2, 0), (2, 2), (4, 0), (5, 0), (5, 4)]
for epoch in range(3000):
    recs = bytearray()
    n = rng.randint(0, 60)
    for _ in range(n):
        gnss, sig = rng.choice(codes)
        svid = {0: rng.randint(1, 32), 1: rng.randint(120, 140), 2: rng.randint(0, 26),
                4: rng.randint(193, 198), 5: rng.randint(1, 16)}[gnss]
        recs += bytes([gnss | (sig << 4), svid, rng.getrandbits(8), rng.getrandbits(8)])
        recs += wild_f64() + wild_f64() + wild_f32()
        recs += bytes([0, 0, 0]) + struct.pack(">H", rng.getrandbits(16)) + b"\0\0"
    head = bytes([0xE5, 1, epoch % 256]) + struct.pack(">HIH", 2300 + epoch // 1000,
                                                        tow + 100 * epoch, 100)
    head += bytes([0, 0, n])
    out += frame(head + recs)
    if epoch % 10 == 0:
        body = bytes([0xDF, 0, 3]) + bytes(10) + wild_f64() + wild_f64() + wild_f64()
        out += frame(body + bytes(81 - len(body)))
open(sys.argv[1], "wb").write(out)
EOF
logs+=("$WORK/logs/wild.raw")
fi

selections=("A -dual_freq" "A" "G R" "C -dual_freq" "R J S" "A -all_signals")
if [ "${FORMS:-0}" = 1 ]; then
    selections+=("A -dual_freq -rinex 3.05" "A -rinex 4.00" "A -dual_freq -rinex 2.11" "A -crx"
        "A -dual_freq -crx -gz" "A -split 1h" "A -all_signals -rinex 4.00 -crx -gz"
        "A -rinex 2.11 -crx -split 1h" "A -dual_freq -long_names REYK00ISL")
fi
# shellcheck disable=SC2206
wrap_new=(${WRAP_NEW:-})
# The bytes of a file as compared: a gzip file's as gzip -d gives them back.
content() {
    case "$1" in
        *.gz) gzip -dc "$1" ;;
        *) cat "$1" ;;
    esac
}
compared=0
differ=0
for log in "${logs[@]}"; do
    base=$(basename "$log")
    for sel in "${selections[@]}"; do
        for side in old new; do
            prog=("$OLD")
            [ "$side" = new ] && prog=("${wrap_new[@]}" "$NEW")
            cp "$log" "$WORK/$side/$base"
            mkdir -p "$WORK/$side/out"
            # shellcheck disable=SC2086
            (cd "$WORK/$side" && "${prog[@]}" "$base" $sel -out_dir out >console.txt 2>/dev/null) || true
        done
        old_names=$(cd "$WORK/old/out" && ls)
        new_names=$(cd "$WORK/new/out" && ls)
        if [ "$old_names" != "$new_names" ]; then
            compared=$((compared + 1))
            differ=$((differ + 1))
            echo "DIFFER: $base [$sel] file names: $(echo $old_names) / $(echo $new_names)"
        fi
        bytes=0
        for name in $old_names; do
            [ -f "$WORK/new/out/$name" ] || continue
            compared=$((compared + 1))
            bytes=$((bytes + $(stat -c %s "$WORK/new/out/$name")))
            if ! cmp -s <(content "$WORK/old/out/$name") <(content "$WORK/new/out/$name"); then
                differ=$((differ + 1))
                echo "DIFFER: $base [$sel] $name: $(cmp <(content "$WORK/old/out/$name") <(content "$WORK/new/out/$name") 2>&1 | head -n 1)"
            fi
        done
        compared=$((compared + 1))
        if ! cmp -s "$WORK/old/console.txt" "$WORK/new/console.txt"; then
            differ=$((differ + 1))
            echo "DIFFER: $base [$sel] console output"
        fi
        printf '%-22s %-40s %3d files %11d bytes\n' "$base" "[$sel]" \
            "$(echo "$new_names" | wc -w)" "$bytes"
        rm -rf "$WORK"/old/* "$WORK"/new/*
    done
done
echo "compared $compared files, $differ differ"
[ "$differ" = 0 ]
