#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Quorvel for use (Release, no
# tests) in build/release and starts it with the arguments given.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
scripts/setup.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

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
