#!/usr/bin/env bash
# Builds the fuzz target (preset "fuzz": clang++, address and undefined-behaviour sanitizers)
# and runs it for a bounded time on the generated seed corpus. Prints the number of executions.
# Exits 0 when clang++ is missing (nothing to run), 1 on a crash, sanitizer report or broken
# file invariant; the failing input is then kept under build/fuzz-artifacts/.
#
#   fuzz/ci_fuzz.sh              # 60 seconds
#   VTX_FUZZ_SECONDS=600 fuzz/ci_fuzz.sh
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${VTX_FUZZ_SECONDS:-60}
build=$root/build/fuzz

if ! command -v clang++ > /dev/null 2>&1; then
    echo "ci_fuzz: clang++ not found, fuzz run skipped"
    exit 0
fi

cmake --preset fuzz -S "$root" > /dev/null
cmake --build "$build" --target fuzz_convert fuzz_corpus_gen > /dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/fuzz/fuzz_corpus_gen" "$work/corpus" > /dev/null
mkdir "$work/artifacts"

set +e
"$build/fuzz/fuzz_convert" -max_total_time="$seconds" -max_len=8192 -timeout=20 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
    "$work/corpus" > "$work/fuzz.log" 2>&1
status=$?
set -e

execs=$(awk '/stat::number_of_executed_units/ {print $2}' "$work/fuzz.log")
last=$(grep -E '^#[0-9]+' "$work/fuzz.log" | tail -n 1 || true)
echo "ci_fuzz: ${execs:-0} executions in ${seconds} s, corpus $(ls "$work/corpus" | wc -l) inputs"
echo "ci_fuzz: last status: ${last}"
if [ "$status" -ne 0 ]; then
    keep=$root/build/fuzz-artifacts
    mkdir -p "$keep"
    cp "$work"/artifacts/* "$keep"/ 2> /dev/null || true
    cp "$work/fuzz.log" "$keep/fuzz.log"
    grep -E -A 30 'invariant broken|ERROR: (AddressSanitizer|libFuzzer|LeakSanitizer)|runtime error' \
        "$work/fuzz.log" | head -n 60
    echo "ci_fuzz: FAILED (status $status); inputs and log kept in $keep"
    exit 1
fi
echo "ci_fuzz: no crash, no sanitizer report, no broken invariant"
