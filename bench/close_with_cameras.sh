#!/bin/bash
# How long Kivo takes to close with many recording cameras, as a user closes it: Kivo started in a
# home of its own with N test cameras (default 16), each storing a picture a second; once every
# camera has stored pictures, SIGTERM (the same orderly close as the close request). Prints the
# time from the signal to the end of the process, with the load average (goal: under 5 s with 16
# cameras, also under load). With a third argument L, L busy processes load the machine meanwhile.
#
#   bench/close_with_cameras.sh [build folder (default build/release)] [cameras (default 16)] [L]
#
# The build folder needs the benchmarks (-DKIVO_BUILD_BENCH=ON). Not a test.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
cameras=${2:-16}
load=${3:-0}
source "$here/bench/whole_program.sh"
programs_require "-DKIVO_BUILD_BENCH=ON" "$build/bin/Kivo" "$build/bench/KivoHomeSeed"
work=$(mktemp -d)
loaders=()
cleanup() {
    for pid in "${loaders[@]}"; do kill "$pid" 2>/dev/null || true; done
    whole_program_cleanup
    rm -rf "$work"
}
trap cleanup EXIT

display_ensure
home=$work/home
kivo_home_make "$home" test-cameras "$cameras"
for _ in $(seq "$load"); do
    (while :; do :; done) &
    loaders+=($!)
done
kivo_start "$home" KIVO_TEST_CAMERAS="$cameras"
# Two pictures a camera: every camera records.
kivo_pictures_wait "$home" $((2 * cameras))
pictures=$(pictures_count "$home/footage")
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
kivo_close
echo "cameras: $cameras, pictures stored: $pictures, busy loaders: $load, load: $load_before"
echo "close: $((close_ms / 1000)).$(printf '%03d' $((close_ms % 1000))) s (goal < 5 s)"
