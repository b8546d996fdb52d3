#!/usr/bin/env bash
# The ThreadSanitizer run, by hand before changes to shared state land: the
# storage, queue and control thread, boot, audio library, player, scanner
# and window tests, with the precondition checks (QV_CHECK, main thread only)
# on. Builds in build/tsan (never together with QUORVEL_SANITIZE). It must be
# clean: the first report stops its test.
#   scripts/tsan.sh [extra ctest arguments]
#
# Debian's Qt, GLib, D-Bus and libstdc++ are not built with ThreadSanitizer,
# so it cannot see their own locking (Qt's mutexes wait on futexes directly)
# and reports their frees and copies as races with each other.
# ignore_noninstrumented_modules=1 drops the accesses those libraries make
# through the sanitizer's memory and string hooks; every access our code
# makes is still checked, and their pthread locks still order our threads.
# Reports that remain go to scripts/tsan.supp only when both accesses are in
# a library's own code, by function name, never by library.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build="${QUORVEL_TSAN_BUILD_DIR:-build/tsan}"
jobs="${QUORVEL_JOBS:-$(nproc)}"
tests='storage_|commands_|app_test_boot|audiolib_|audio_|mainwin_'

launcher=()
command -v ccache >/dev/null &&
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORVEL_TSAN=ON -DQUORVEL_TESTS=ON "${launcher[@]}" >/dev/null
# The checks are on in this build: the flag reaches the compiler.
grep -q -- '-DQUORVEL_CHECKS' "$build/compile_commands.json" ||
  { echo "tsan.sh: QUORVEL_CHECKS is not defined in $build" >&2; exit 1; }
# Build only the programs the chosen tests run (a target is named after its
# program), read from the tests' declarations: they exist before the build.
mapfile -t targets < <(find "$build" -name CTestTestfile.cmake -exec cat {} + |
  sed -n 's/^add_test(\[=\[\([^]]*\)\]=\] "\([^"]*\)".*$/\1 \2/p' |
  grep -E "^[^ ]*($tests)" | sed 's|^.*/||' | sort -u)
cmake --build "$build" -j "$jobs" --target "${targets[@]}"
TSAN_OPTIONS="halt_on_error=1 ignore_noninstrumented_modules=1 suppressions=$PWD/scripts/tsan.supp ${TSAN_OPTIONS:-}" \
  ctest --test-dir "$build" -R "$tests" --output-on-failure -j "$jobs" "$@"
