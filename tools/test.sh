#!/usr/bin/env bash
# Builds everything (Debug, so JUCE's assertions are live) and runs every test, including the
# cross-thread test under ThreadSanitizer, the test suite under AddressSanitizer and
# UndefinedBehaviourSanitizer, and the default Release build of the tests and benchmarks with its
# suite, each in a build of its own.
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

# The build the README invites (Release, with the tests and benchmarks): the optimiser sees, and warns
# about, what a Debug build does not. The suite runs there too, but for the hosts and the windows on
# a display, which the Debug build below runs with JUCE's assertions live.
cmake -S "$root" -B "$root/build-release-tests" -DCMAKE_BUILD_TYPE=Release
cmake --build "$root/build-release-tests" --parallel "$jobs"
ctest --test-dir "$root/build-release-tests" --output-on-failure --parallel "$jobs" \
      --exclude-regex '^(Lv2Host|PluginHost|StandaloneHost|.*\.UnderXvfb$|modelgen_python_tests)'

cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Debug
cmake --build "$root/build" --parallel "$jobs"
ctest --test-dir "$root/build" --output-on-failure --parallel "$jobs"
