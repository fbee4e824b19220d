#!/usr/bin/env bash
# Builds everything (Debug, so JUCE's assertions are live) and runs every test, including the
# cross-thread test under ThreadSanitizer in a build of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/tools/install-deps.sh"

cmake -S "$root" -B "$root/build-tsan" -DCMAKE_BUILD_TYPE=Debug -DQUELORA_SANITIZE=thread -DQUELORA_BUILD_BENCH=OFF
cmake --build "$root/build-tsan" --parallel "$jobs" --target quelora_tests
TSAN_OPTIONS="halt_on_error=1" "$root/build-tsan/tests/quelora_tests" --gtest_filter='ConcurrentViews.*'

cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Debug
cmake --build "$root/build" --parallel "$jobs"
ctest --test-dir "$root/build" --output-on-failure --parallel "$jobs"
