#!/usr/bin/env bash
# The ThreadSanitizer run, by hand before changes to shared state land: the
# storage, queue and control thread, boot, audio library, player, scanner
# and window tests, with the precondition checks on. Builds in build/tsan
# (never together with QUORVEL_SANITIZE). It must be clean.
#   scripts/tsan.sh [extra ctest arguments]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build="${QUORVEL_TSAN_BUILD_DIR:-build/tsan}"
jobs="${QUORVEL_JOBS:-$(nproc)}"
tests='storage_|commands_|app_test_boot|audiolib_|audio_|mainwin_'

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORVEL_TSAN=ON -DQUORVEL_TESTS=ON >/dev/null
# Each test is named after its program.
mapfile -t targets < <(ctest --test-dir "$build" -N -R "$tests" | sed -n 's/^ *Test *#[0-9]*: //p')
cmake --build "$build" -j "$jobs" --target "${targets[@]}"
TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" \
  ctest --test-dir "$build" -R "$tests" --output-on-failure -j "$jobs" "$@"
