#!/usr/bin/env bash
# Builds the plug-in in every format of this platform (Release), installing Debian packages first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh"
cmake -S "$root" -B "$root/build-release" -DCMAKE_BUILD_TYPE=Release -DQUELORA_BUILD_TESTS=OFF
cmake --build "$root/build-release" --parallel "$(nproc)" --target Quelora_All
echo
echo "Built plug-ins are in $root/build-release/Quelora_artefacts/Release/"
