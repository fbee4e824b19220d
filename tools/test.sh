#!/usr/bin/env bash
# Builds everything (Debug, so JUCE's assertions are live) and runs every test, including the
# cross-thread test under ThreadSanitizer and the test suite under AddressSanitizer and
# UndefinedBehaviourSanitizer, each in a build of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/tools/install-deps.sh"

cmake -S "$root" -B "$root/build-tsan" -DCMAKE_BUILD_TYPE=Debug -DQUELORA_SANITIZE=thread -DQUELORA_BUILD_BENCH=OFF
cmake --build "$root/build-tsan" --parallel "$jobs" --target quelora_tests
TSAN_OPTIONS="halt_on_error=1" "$root/build-tsan/tests/quelora_tests" --gtest_filter='ConcurrentViews.*'

# Memory errors and undefined behaviour anywhere in the suite (the allocation-counting tests,
# which replace malloc, are not built here; the host and window tests, which need the plug-in's
# formats or a display, run in the plain build).
cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DQUELORA_SANITIZE=address,undefined -DQUELORA_BUILD_BENCH=OFF
cmake --build "$root/build-asan" --parallel "$jobs" --target quelora_tests inference_tests
ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
    ctest --test-dir "$root/build-asan" --output-on-failure --parallel "$jobs" \
          --exclude-regex '^(Lv2Host|PluginHost|StandaloneHost|.*\.UnderXvfb$|modelgen_python_tests)'

cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Debug
cmake --build "$root/build" --parallel "$jobs"
ctest --test-dir "$root/build" --output-on-failure --parallel "$jobs"
