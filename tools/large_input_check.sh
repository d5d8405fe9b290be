#!/usr/bin/env bash
# Large inputs: synthesises two logs with biglog and converts them, then checks the files.
#
#   big   a log over 4 GiB (4400 MiB of 10 Hz extended-measurement epochs, 0xE5): every byte
#         offset of the log and of the observation file (about 1.6 times the log) passes 2^32;
#   many  a log of hundreds of thousands of epochs (600 MiB of 10 Hz raw-measurement epochs,
#         0xDC + 0xDD, about 600000 epochs).
#
# For each log it checks that
#   - the converter exits 0 and counts one measurement message per synthesised epoch;
#   - the observation file is the final header (80-character lines, END OF HEADER) followed
#     directly by every record: as many epoch lines as epochs synthesised, each of 56 characters
#     with a count equal to the satellite lines after it (67 characters each), the file ending
#     after the last one; TIME OF FIRST OBS and TIME OF LAST OBS equal the first and last epoch
#     (the header is written at offset 0 after several GiB of records, and with all 24 GLONASS
#     slots it is longer than the provisional one, so every record has moved);
#   - the navigation file is its header followed by whole records (GPS, QZSS, BeiDou: 80 x 7 and
#     42 characters; GLONASS: 80 x 4), and its last GPS record lies within the two hours of the
#     last epoch (the synthesiser changes GPS ephemerides every two hours), so navigation
#     records were written up to the end of the log.
# It prints the sizes, times and counts, and deletes the files (VTX_KEEP=1 keeps them).
#
# Not part of CI: it needs about 13 GB of free disk and a few minutes.
#
#   tools/large_input_check.sh [WORK_DIR]
#   VTX_BUILD=build/release VTX_BIG_SIZE=4400M VTX_MANY_SIZE=600M tools/large_input_check.sh
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VTX_BUILD:-$root/build/release}
big_size=${VTX_BIG_SIZE:-4400M}
many_size=${VTX_MANY_SIZE:-600M}
keep=${VTX_KEEP:-0}
if [[ $# -ge 1 ]]; then
    work=$1
    mkdir -p "$work"
else
    work=$(mktemp -d "${TMPDIR:-/tmp}/vtx_large.XXXXXX")
fi

if [[ ! -x "$build/convert_veltrox_raw" || ! -x "$build/biglog" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
    cmake --build "$build" --target convert_veltrox_raw biglog > /dev/null
fi

export LC_ALL=C
export SOURCE_DATE_EPOCH=1767225600
failures=0

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b - a }'; }
fail() {
    echo "  FAIL: $*"
    failures=$((failures + 1))
}

# Structure of the observation file. Prints "epochs satellite_lines error first last
# header_first header_last slots" with the times as "Y M D h m s.sssssss" joined by '_'.
check_obs() {
    awk '
        function t(y, mo, d, h, mi, s) { return sprintf("%d_%d_%d_%d_%d_%.7f", y, mo, d, h, mi, s) }
        BEGIN { header = 1; err = "-"; want = 0 }
        header {
            if (length($0) != 80 && err == "-") err = "header_line_" NR "_not_80"
            label = substr($0, 61)
            sub(/ +$/, "", label)
            if (label == "TIME OF FIRST OBS")
                hf = t(substr($0, 1, 6), substr($0, 7, 6), substr($0, 13, 6), substr($0, 19, 6),
                       substr($0, 25, 6), substr($0, 31, 13))
            if (label == "TIME OF LAST OBS")
                hl = t(substr($0, 1, 6), substr($0, 7, 6), substr($0, 13, 6), substr($0, 19, 6),
                       substr($0, 25, 6), substr($0, 31, 13))
            if (label == "GLONASS SLOT / FRQ #" && slots == "") slots = substr($0, 1, 3) + 0
            if (label == "END OF HEADER") header = 0
            next
        }
        want > 0 {
            if (length($0) != 67 && err == "-") err = "satellite_line_" NR "_not_67"
            ++sats
            --want
            next
        }
        {
            if ((substr($0, 1, 2) != "> " || length($0) != 56) && err == "-")
                err = "line_" NR "_not_an_epoch_line"
            ++epochs
            want = substr($0, 33, 3) + 0
            e = t(substr($0, 3, 4), substr($0, 8, 2), substr($0, 11, 2), substr($0, 14, 2),
                  substr($0, 17, 2), substr($0, 19, 11))
            if (epochs == 1) first = e
            last = e
        }
        END {
            if (header && err == "-") err = "no_END_OF_HEADER"
            if (want > 0 && err == "-") err = "file_ends_inside_the_last_epoch"
            print epochs + 0, sats + 0, err, first, last, hf, hl, slots + 0
        }' "$1"
}

# Structure of the navigation file. Prints "records gps qzss glonass beidou error last_gps"
# with the last GPS record epoch as "Y_M_D_h_m_s".
check_nav() {
    awk '
        BEGIN { header = 1; err = "-"; left = 0; last_gps = "-" }
        header { if ($0 ~ /END OF HEADER$/) header = 0; next }
        left > 0 {
            w = (left == 1 && sys != "R") ? 42 : 80
            if (length($0) != w && err == "-") err = "line_" NR "_not_" w
            --left
            next
        }
        {
            sys = substr($0, 1, 1)
            if (length($0) != 80 || sys !~ /^[GRCJ]$/) {
                if (err == "-") err = "line_" NR "_not_a_record_start"
                next
            }
            ++n[sys]
            ++records
            left = sys == "R" ? 3 : 7
            if (sys == "G")
                last_gps = sprintf("%d_%d_%d_%d_%d_%d", substr($0, 5, 4), substr($0, 10, 2),
                                   substr($0, 13, 2), substr($0, 16, 2), substr($0, 19, 2),
                                   substr($0, 22, 2))
        }
        END {
            if (header && err == "-") err = "no_END_OF_HEADER"
            if (left > 0 && err == "-") err = "file_ends_inside_a_record"
            print records + 0, n["G"] + 0, n["J"] + 0, n["R"] + 0, n["C"] + 0, err, last_gps
        }' "$1"
}

# Seconds since 1970 of "Y_M_D_h_m_s[.fraction]" (GPS time taken as UTC; differences only).
epoch_seconds() {
    local y mo d h mi s
    IFS=_ read -r y mo d h mi s <<< "$1"
    date -u -d "$(printf '%04d-%02d-%02d %02d:%02d:%02d' "$y" "$mo" "$d" "$h" "$mi" "${s%%.*}")" +%s
}

run_case() {
    local name=$1 size=$2 kind=$3
    shift 3
    local log=$work/$name.dat obs=$work/$name.obs nav=$work/$name.nav
    echo "== $name: biglog --size $size $*"

    local t0 t1 t2
    t0=$(now)
    "$build/biglog" --size "$size" "$@" "$log" 2> "$work/$name.synth"
    t1=$(now)
    local epochs
    epochs=$(sed -n 's/.* bytes, \([0-9]*\) epochs.*/\1/p' "$work/$name.synth")
    local status=0
    "$build/convert_veltrox_raw" "$log" > "$work/$name.console" || status=$?
    t2=$(now)

    local log_bytes obs_bytes nav_bytes
    log_bytes=$(stat -c %s "$log")
    obs_bytes=$(stat -c %s "$obs" 2> /dev/null || echo 0)
    nav_bytes=$(stat -c %s "$nav" 2> /dev/null || echo 0)
    echo "  log $log_bytes bytes ($(elapsed "$t0" "$t1") s to synthesise): $(cat "$work/$name.synth")"
    echo "  converted in $(elapsed "$t1" "$t2") s, exit status $status;" \
        "observation file $obs_bytes bytes, navigation file $nav_bytes bytes"
    [[ $status -eq 0 ]] || fail "exit status $status"
    [[ $name != big || $log_bytes -gt 4294967296 ]] || fail "the log is not over 4 GiB"

    # One measurement message per epoch.
    local counts msg
    counts=$(grep '^Msg cnt:' "$work/$name.console" || true)
    if [[ $kind == e5 ]]; then
        msg=$(sed -n 's/.*0xe5=\([0-9]*\).*/\1/p' <<< "$counts")
    else
        msg=$(sed -n 's/.*0xdc=\([0-9]*\).*/\1/p' <<< "$counts")
    fi
    echo "  $counts"
    [[ "$msg" == "$epochs" ]] || fail "$msg measurement messages counted for $epochs epochs"

    local t3 t4
    t3=$(now)
    local o_epochs o_sats o_err o_first o_last h_first h_last slots
    read -r o_epochs o_sats o_err o_first o_last h_first h_last slots < <(check_obs "$obs")
    t4=$(now)
    echo "  observation file: $o_epochs epochs, $o_sats satellite lines, $slots GLONASS slots;" \
        "first epoch $o_first, last $o_last (checked in $(elapsed "$t3" "$t4") s)"
    [[ $o_err == - ]] || fail "observation file: $o_err"
    [[ $o_epochs == "$epochs" ]] || fail "$o_epochs epoch records for $epochs epochs synthesised"
    [[ $h_first == "$o_first" ]] || fail "TIME OF FIRST OBS $h_first, first epoch $o_first"
    [[ $h_last == "$o_last" ]] || fail "TIME OF LAST OBS $h_last, last epoch $o_last"

    local records gps qzss glo bds n_err last_gps
    read -r records gps qzss glo bds n_err last_gps < <(check_nav "$nav")
    echo "  navigation file: $records records (GPS $gps, QZSS $qzss, GLONASS $glo, BeiDou $bds);" \
        "last GPS record $last_gps"
    [[ $n_err == - ]] || fail "navigation file: $n_err"
    if [[ $last_gps == - ]]; then
        fail "no GPS navigation record"
    else
        local gap
        gap=$(($(epoch_seconds "$o_last") - $(epoch_seconds "$last_gps")))
        [[ $gap -ge 0 && $gap -le 7200 ]] ||
            fail "last GPS record $gap s before the last epoch (more than two hours)"
    fi

    if [[ $keep != 1 ]]; then
        rm -f "$log" "$obs" "$nav" "$work/$name.synth" "$work/$name.console"
    fi
}

echo "large-input check in $work with $build"
run_case big "$big_size" e5
run_case many "$many_size" dd --original
if [[ $keep != 1 ]]; then
    rmdir "$work" 2> /dev/null || true
fi
if [[ $failures -ne 0 ]]; then
    echo "large-input check: $failures FAILED"
    exit 1
fi
echo "large-input check: every check passed"
