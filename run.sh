#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Quorvel for use (Release, no
# tests) in build/release and starts it with the arguments given.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
scripts/setup.sh

build=build/release
# Configure only a new build folder or one made with other settings (or for
# another source folder); otherwise the build step below notices changed
# CMake files by itself.
configured() {
  local cache="$build/CMakeCache.txt"
  [ -f "$build/build.ninja" ] && [ -f "$cache" ] &&
    grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$PWD" "$cache" &&
    grep -qxF "CMAKE_GENERATOR:INTERNAL=Ninja" "$cache" &&
    grep -qxF "CMAKE_BUILD_TYPE:STRING=Release" "$cache" &&
    grep -qxF "QUORVEL_TESTS:BOOL=OFF" "$cache"
}
if ! configured; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j "$(nproc)"
scripts/install-desktop-entry.sh "$build/quorvel"

# A machine without a sound card (or with its device taken) still gets the
# program, playing silently.
if [ -z "${QV_AUDIO_OUTPUT+set}" ]; then
  if ! timeout 10 "$build/quorvel-audio-probe" >/dev/null 2>&1; then
    echo "run.sh: no sound device could be opened; Quorvel plays silently (QV_AUDIO_OUTPUT=null)"
    export QV_AUDIO_OUTPUT=null
  fi
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); start it from a desktop session" >&2
  exit 1
fi

exec "$build/quorvel" "$@"
