#!/bin/bash
# CPU per stored picture of a network camera, against Motion (Debian's `motion`) on the same stream
# in the same run: a still 640x480 Motion JPEG stream at 10 pictures a second from the fake network
# camera, one picture a second stored by each side. Kivo's side is SV_VideoWindowAxisBench with its
# pane hidden (as in a window minimised to the tray), shown large and at its designed size, and
# without a pane; each prints its CPU per stored picture, Motion's over the same time, and the ratio
# (goal: <= 0.5 hidden, <= 1.0 shown).
#
# Then the whole program from its start, as a user starts it: Kivo in a home of its own with one
# network camera on the same stream (its pane shown in the window's grid), and a Motion started at
# the same moment. Figures, as Kivo's CPU per stored picture against Motion's: over the first
# `seconds` from start (goal <= 0.6) and over the same time after a 10 s warm-up (goal <= 0.4); and
# the CPU Kivo spent until its first stored picture against Motion's in its first 10 s (goal:
# Kivo's below). A first start of each, not measured, warms the caches a user's machine has warm.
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
for program in "$camera_program" "$bench_program" "$build/bin/Kivo" "$build/bench/KivoHomeSeed"; do
    if [ ! -x "$program" ]; then
        echo "Missing $program: build with -DKIVO_BUILD_BENCH=ON -DKIVO_BUILD_TESTS=ON" >&2
        exit 2
    fi
done

work=$(mktemp -d)
source "$here/bench/whole_program.sh"
camera_pid=
motion_pid=
cleanup() {
    process_end "$motion_pid"
    process_end "$camera_pid"
    whole_program_cleanup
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
# motion_start <folder>: a Motion storing into the folder; sets motion_pid.
motion_start() {
    mkdir -p "$1"
    cat >"$1.conf" <<EOF
daemon off
setup_mode off
log_level 4
target_dir $1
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
    motion -n -c "$1.conf" >"$1.log" 2>&1 &
    motion_pid=$!
}
motion_start "$work/motion"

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
process_end "$motion_pid"
motion_pid=

# The whole program.
display_ensure
home=$work/home
kivo_home_make "$home" network-camera "127.0.0.1:$port"
# pictures_wait <folder> <pid>: until the first picture is there (the run ends when the process did).
pictures_wait() {
    while [ "$(pictures_count "$1")" -eq 0 ]; do
        if ! kill -0 "$2" 2>/dev/null; then
            echo "A program ended before it stored a picture" >&2
            exit 2
        fi
        sleep 0.02
    done
}
# The first start of each, not measured.
kivo_start "$home"
motion_start "$work/motion-warm"
pictures_wait "$home/footage" "$kivo_pid"
pictures_wait "$work/motion-warm" "$motion_pid"
kivo_close
process_end "$motion_pid"
rm -rf "${home:?}/footage"/*

# ratio <cpu a> <pictures a> <cpu b> <pictures b>: a's CPU per picture against b's.
ratio() {
    awk -v a="$1" -v b="$2" -v c="$3" -v d="$4" \
        'BEGIN { if (b == 0 || c == 0 || d == 0) print "n/a"; else printf "%.2f", (a / b) / (c / d) }'
}
echo "whole program, load before: $(cat /proc/loadavg)"
start=$(date +%s%N)
at_ms() { echo $((($(date +%s%N) - start) / 1000000)); }
kivo_start "$home"
motion_start "$work/motion-whole"
pictures_wait "$home/footage" "$kivo_pid"
kivo_first_cpu=$(process_cpu_ms "$kivo_pid")
kivo_first_ms=$(at_ms)
# sample <name>: both programs' CPU and pictures now, as <name>_kivo_cpu and so on.
sample() {
    eval "$1_kivo_cpu=$(process_cpu_ms "$kivo_pid") $1_motion_cpu=$(process_cpu_ms "$motion_pid")"
    eval "$1_kivo_pics=$(pictures_count "$home/footage") $1_motion_pics=$(pictures_count "$work/motion-whole")"
}
until_ms() { while [ "$(at_ms)" -lt "$1" ]; do sleep 0.05; done; }
until_ms 10000
sample warm
until_ms $((seconds * 1000))
sample run
until_ms $(((seconds + 10) * 1000))
sample after
echo "Kivo:   $kivo_first_cpu ms CPU to its first picture (at $kivo_first_ms ms); first ${seconds} s: $run_kivo_cpu ms," \
    "$run_kivo_pics pictures; 10 s to $((seconds + 10)) s: $((after_kivo_cpu - warm_kivo_cpu)) ms," \
    "$((after_kivo_pics - warm_kivo_pics)) pictures"
echo "Motion: $warm_motion_cpu ms CPU in its first 10 s; first ${seconds} s: $run_motion_cpu ms, $run_motion_pics pictures;" \
    "10 s to $((seconds + 10)) s: $((after_motion_cpu - warm_motion_cpu)) ms, $((after_motion_pics - warm_motion_pics)) pictures"
echo "whole program from start: $(ratio "$run_kivo_cpu" "$run_kivo_pics" "$run_motion_cpu" "$run_motion_pics")x Motion (goal <= 0.6)"
echo "whole program after warm-up: $(ratio $((after_kivo_cpu - warm_kivo_cpu)) $((after_kivo_pics - warm_kivo_pics)) \
$((after_motion_cpu - warm_motion_cpu)) $((after_motion_pics - warm_motion_pics)))x Motion (goal <= 0.4)"
echo "start-up: Kivo $kivo_first_cpu ms to its first picture, Motion $warm_motion_cpu ms in its first 10 s (goal: Kivo's below)"
echo "load after: $(cat /proc/loadavg)"
