#!/bin/bash
# CPU per stored picture of a network camera, against Motion (Debian's `motion`) on the same stream
# in the same run: a still 640x480 Motion JPEG stream at 10 pictures a second from the fake network
# camera, one picture a second stored by each side. Kivo's side is SV_VideoWindowAxisBench with its
# pane hidden (as in a window minimised to the tray), shown large and at its designed size, and
# without a pane; each prints its CPU per stored picture, Motion's over the same time, and the ratio
# (goal: <= 0.5 hidden, <= 1.0 shown).
#
#   bench/netcam_vs_motion.sh [build folder (default build/release)] [seconds per run (default 30)]
#
# The build folder needs the benchmarks and the test support (-DKIVO_BUILD_BENCH=ON
# -DKIVO_BUILD_TESTS=ON). Not a test: without `motion` it says so and does nothing.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
seconds=${2:-30}

if ! command -v motion >/dev/null 2>&1; then
    echo "SKIPPED: Motion is not installed (apt-get install motion); nothing was measured."
    exit 0
fi
camera_program=$build/tests/support/fake_network_camera
bench_program=$build/bench/SV_VideoWindowAxisBench
for program in "$camera_program" "$bench_program"; do
    if [ ! -x "$program" ]; then
        echo "Missing $program: build with -DKIVO_BUILD_BENCH=ON -DKIVO_BUILD_TESTS=ON" >&2
        exit 2
    fi
done

work=$(mktemp -d)
camera_pid=
motion_pid=
cleanup() {
    [ -n "$motion_pid" ] && kill "$motion_pid" 2>/dev/null && wait "$motion_pid" 2>/dev/null
    [ -n "$camera_pid" ] && kill "$camera_pid" 2>/dev/null && wait "$camera_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

"$camera_program" --port 0 --fps 10 --size 640x480 --still >"$work/camera.out" 2>&1 &
camera_pid=$!
port=
for _ in $(seq 100); do
    port=$(sed -n 's/^Fake network camera at 127.0.0.1 port \([0-9]*\)$/\1/p' "$work/camera.out")
    [ -n "$port" ] && break
    sleep 0.1
done
if [ -z "$port" ]; then
    echo "The fake network camera did not start:" >&2
    cat "$work/camera.out" >&2
    exit 2
fi

# Motion stores one snapshot a second and nothing else: no motion pictures, no films, no stream.
mkdir "$work/motion"
cat >"$work/motion.conf" <<EOF
daemon off
setup_mode off
log_level 4
target_dir $work/motion
netcam_url http://127.0.0.1:$port/mjpg/video.mjpg
width 640
height 480
framerate 10
snapshot_interval 1
picture_output off
movie_output off
stream_port 0
webcontrol_port 0
EOF
motion -n -c "$work/motion.conf" >"$work/motion.log" 2>&1 &
motion_pid=$!

runner=()
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
    runner=(xvfb-run -a -s "-screen 0 1280x1024x24")
fi
echo "load before: $(cat /proc/loadavg)"
KIVO_BENCH_CAMERA=127.0.0.1:$port KIVO_BENCH_PEER_PID=$motion_pid KIVO_BENCH_PEER_DIR=$work/motion \
KIVO_BENCH_RUN_MS=$((seconds * 1000)) "${runner[@]}" "$bench_program" --benchmark_counters_tabular=true
echo "load after: $(cat /proc/loadavg)"
if ! kill -0 "$motion_pid" 2>/dev/null; then
    echo "Motion ended early; its log:" >&2
    cat "$work/motion.log" >&2
    exit 2
fi
