#!/usr/bin/env bash
# Fuzzes what reaches the plug-in from outside: saved states, model texts, model files, the
# model server's answer and the user settings file. Builds the five libFuzzer programs of
# tests/fuzz with clang, AddressSanitizer and UndefinedBehaviourSanitizer (Debug, so JUCE's
# assertions are live and count as failures), then runs them side by side for the given minutes
# (default 5), niced.
#
#   tools/fuzz.sh [minutes]
#
# Each fuzzer starts from its corpus in tests/fuzz/corpus and writes new inputs to a copy in
# build-fuzz/corpus; crashing inputs land in build-fuzz/findings/<fuzzer>. Copy a reproducer into
# tests/fuzz/corpus/<corpus>/ once it is mended: every test run replays that folder (FuzzCorpus.*).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
minutes=${1:-5}
build=${QUELORA_FUZZ_BUILD:-$root/build-fuzz}
jobs=${QUELORA_FUZZ_JOBS:-$(nproc)}

if ! command -v clang++ >/dev/null 2>&1; then
    echo "tools/fuzz.sh needs clang with libFuzzer (Debian: clang libclang-rt-14-dev)" >&2
    exit 1
fi

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DQUELORA_FUZZ=ON \
    -DQUELORA_SANITIZE=address,undefined -DQUELORA_BUILD_BENCH=OFF -DQUELORA_WERROR=OFF >/dev/null
nice cmake --build "$build" --parallel "$jobs" \
    --target quelora_fuzz_StateBlob quelora_fuzz_ModelText quelora_fuzz_ModelFile quelora_fuzz_ModelList quelora_fuzz_SettingsFile

export ASAN_OPTIONS="abort_on_error=1:detect_stack_use_after_return=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

declare -A corpus=([StateBlob]=state_blob [ModelText]=model_text [ModelFile]=model_file [ModelList]=model_list [SettingsFile]=settings_file)
pids=()
for fuzzer in StateBlob ModelText ModelFile ModelList SettingsFile; do
    work="$build/corpus/${corpus[$fuzzer]}"
    findings="$build/findings/$fuzzer"
    mkdir -p "$work" "$findings"
    # -malloc_limit_mb: no model, state or answer needs anywhere near this in one allocation.
    nice "$build/tests/quelora_fuzz_$fuzzer" -max_total_time=$((minutes * 60)) -timeout=120 \
        -rss_limit_mb=3072 -malloc_limit_mb=512 -max_len=65536 -print_final_stats=1 \
        -artifact_prefix="$findings/" "$work" "$root/tests/fuzz/corpus/${corpus[$fuzzer]}" \
        >"$build/$fuzzer.log" 2>&1 &
    pids+=($!)
done

failed=0
i=0
for fuzzer in StateBlob ModelText ModelFile ModelList SettingsFile; do
    if wait "${pids[$i]}"; then status=clean; else status="FAILED (see $build/$fuzzer.log)"; failed=1; fi
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/$fuzzer.log" | grep -o '[0-9]*$' || echo "?")
    cover=$(grep -o 'cov: [0-9]*' "$build/$fuzzer.log" | tail -1 || true)
    found=$(find "$build/findings/$fuzzer" -type f | wc -l)
    echo "$fuzzer: $status, $runs inputs run, $cover, $found finding(s) in $build/findings/$fuzzer"
    i=$((i + 1))
done
exit $failed
