#!/usr/bin/env bash
# Installs what the game needs, builds it and runs it on the given disc
# folder, or on the generated test disc when no folder is given.
set -euo pipefail
cd "$(dirname "$0")/.."
bash .ci/install-deps
cmake --preset release > /dev/null
# Only the game, its launcher and the test-disc tool, not every test and
# benchmark.
cmake --build --preset release -j "$(nproc)" --target OstranePC launcher make_test_disc
if [ $# -ge 1 ]; then
  exec build/release/OstranePC --data "$1" "${@:2}"
fi
build/release/tools/make_test_disc build/test-disc
exec build/release/OstranePC --data build/test-disc
