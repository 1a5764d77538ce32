#!/usr/bin/env bash
# Kivo's two entry points:
#   ./kivo.sh run    installs what is missing, builds Kivo (optimised) and starts it
#   ./kivo.sh test   installs what is missing, builds with sanitizers and runs every test
set -euo pipefail
cd "$(dirname "$0")"

jobs=$(nproc)
# Let ccache share results between checkouts of the project in different folders.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true

case "${1:-}" in
run)
  bash scripts/setup.sh
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
  cmake --build build/release -j "$jobs"
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found (DISPLAY is not set): starting Kivo on a virtual display under xvfb-run." >&2
    exec xvfb-run -a build/release/bin/Kivo "${@:2}"
  fi
  exec build/release/bin/Kivo "${@:2}"
  ;;
test)
  bash scripts/setup.sh
  cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIVO_SANITIZE=ON -DKIVO_BUILD_TESTS=ON -DKIVO_BUILD_BENCH=ON
  cmake --build build/test -j "$jobs"
  ctest --test-dir build/test -j "$jobs" --output-on-failure --timeout 300 "${@:2}"
  ;;
*)
  echo "usage: $0 run|test [arguments]" >&2
  exit 2
  ;;
esac
