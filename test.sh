#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Quorvel (and the benchmark programs,
# which it does not run) with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs the whole test suite.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
scripts/setup.sh

build="${QUORVEL_BUILD_DIR:-build/test}"
jobs="$(nproc)"
# Line tables only (-g1): the sanitizers' stack traces keep function, file and
# line, and the build folder stays small enough for a crowded disk.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
  -DQUORVEL_SANITIZE=ON -DQUORVEL_TESTS=ON -DQUORVEL_BENCH=ON >/dev/null
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
