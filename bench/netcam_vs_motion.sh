#!/bin/bash
# CPU per stored picture of a network camera, against Motion (Debian's `motion`) on the same stream
# in the same run: a still 640x480 Motion JPEG stream at 10 pictures a second from the fake network
# camera, one picture a second stored by each side. Kivo's side is SV_VideoWindowAxisBench with its
# pane hidden (as in a window minimised to the tray), shown large and at its designed size, and
# without a pane; each prints its CPU per stored picture, Motion's over the same time, and the ratio
# (goal: <= 0.5 hidden, <= 1.0 shown).
#
# Then the whole program, as a user starts it: Kivo in a home of its own with one network camera on
# the same stream, and a Motion started at the same moment. Each case prints Kivo's CPU per stored
# picture against its peer's, with the load average at its start:
# - from start, the window shown: over the first `seconds` and over the same time after a 10 s
#   warm-up, and the CPU Kivo spent until its first stored picture against Motion's in its first
#   10 s (goal: Kivo's below). Kivo paints its pane here and Motion paints nothing: no goal.
# - minimised (the window iconic), and hidden to the tray (minimising hides it there): nothing is
#   shown on either side; after a 10 s warm-up (goal <= 0.35 each).
# - live view: Kivo's window shown, its pane painting the stream, against Motion with its stream
#   server on (`stream_maxrate 10`) and a viewer painting that stream at the pane's size under the
#   same X server (souphttpsrc ! multipartdemux ! jpegdec ! videoscale ! videoconvert !
#   ximagesink); the peer's CPU is Motion's and the viewer's together; after a 10 s warm-up.
# A first start of each, not measured, warms the caches a user's machine has warm.
#
# Each whole-program case also prints Kivo's CPU per stored picture against the floor's: the least
# work recording the camera takes (bench/NetworkCameraFloor.c: libcurl reads the same stream, the
# parts are cut by their Content-Length, once a second the current picture is checked by a decode
# and stored durably). The floor runs alone on the same stream right after each of Kivo's rounds,
# for the same time; minimised and hidden to the tray take `rounds` rounds, Kivo and floor in
# turn, and print the median of the rounds' ratios (goal <= 1.30x each). These lines count CPU
# from the scheduler's account of each thread (nanoseconds), not in clock ticks, so a run of
# 30 s tells a few milliseconds per picture apart.
#
#   bench/netcam_vs_motion.sh [build folder (default build/release)] [seconds per run (default 30)]
#                             [rounds (default 3)]
#
# The build folder needs the benchmarks and the test support (-DKIVO_BUILD_BENCH=ON
# -DKIVO_BUILD_TESTS=ON). Not a test: without `motion` it says so and does nothing. The whole-program
# cases run on the display that is set (its window manager and tray are used) or on an Xvfb display
# of their own with openbox and trayer; they need xdotool, and the live view GStreamer's good
# plugins and X sink: each says what to install when it is missing and is skipped.
# KIVO_BENCH_PANE_SIZE=WxH sets the live-view viewer's size (default 320x240, the picture area of
# the pane in the window's grid at its first start).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
seconds=${2:-30}
rounds=${3:-3}

if ! command -v motion >/dev/null 2>&1; then
    echo "SKIPPED: Motion is not installed (apt-get install motion); nothing was measured."
    exit 0
fi
camera_program=$build/tests/support/fake_network_camera
bench_program=$build/bench/SV_VideoWindowAxisBench
floor_program=$build/bench/network_camera_floor
source "$here/bench/whole_program.sh"
programs_require "-DKIVO_BUILD_BENCH=ON -DKIVO_BUILD_TESTS=ON" "$camera_program" "$bench_program" "$floor_program" "$build/bin/Kivo" \
    "$build/bench/KivoHomeSeed"
work=$(mktemp -d)
camera_pid=
motion_pid=
viewer_pid=
floor_pid=
cleanup() {
    process_end "$floor_pid"
    process_end "$viewer_pid"
    process_end "$motion_pid"
    process_end "$camera_pid"
    whole_program_cleanup
    rm -rf "$work"
}
trap cleanup EXIT

network_camera_start "$camera_program"

# Motion stores one snapshot a second and nothing else: no motion pictures, no films, and no
# stream unless a stream port is given.
# motion_start <folder> [stream port]: a Motion storing into the folder; sets motion_pid.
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
stream_port ${2:-0}
stream_localhost on
stream_maxrate 10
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
# median <value...>: the middle value (the lower one of an even count).
median() {
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $0 } END { print v[int((NR + 1) / 2)] }'
}
floor_runs=0
# floor_measure: the floor alone on the same stream, from its first stored picture on, over
# `seconds`; sets floor_us (its CPU in microseconds) and floor_pics. It stores in Kivo's home beside
# Kivo's footage: a file's creation costs what the file system's part of the disk makes it cost
# (an ext4 without a journal scans past recently deleted inodes), so both sides use the same part.
floor_measure() {
    local folder threads0 pics0
    floor_runs=$((floor_runs + 1))
    folder=$home/floor-$floor_runs
    mkdir -p "$folder"
    "$floor_program" "http://127.0.0.1:$port/mjpg/video.mjpg" "$folder" $((seconds + 5)) >"$folder.out" 2>&1 &
    floor_pid=$!
    pictures_wait "$folder" "$floor_pid"
    threads0=$(process_threads_ns "$floor_pid")
    pics0=$(pictures_count "$folder")
    sleep "$seconds"
    floor_us=$(cpu_between "$threads0" "$(process_threads_ns "$floor_pid")")
    floor_us=${floor_us% *}
    floor_pics=$(($(pictures_count "$folder") - pics0))
    if ! wait "$floor_pid"; then
        floor_pid=
        echo "The floor failed; its output:" >&2
        cat "$folder.out" >&2
        exit 2
    fi
    floor_pid=
    rm -rf "$folder"
}
# floor_line <case> <Kivo's cpu in us and its ended threads (cpu_between)> <Kivo's pictures>: Kivo
# against the floor just measured; sets floor_ratio, kivo_per and floor_per.
floor_line() {
    local kivo_us=${2% *} ended=${2#* } note=
    [ "$ended" -eq 0 ] || note=", $ended of Kivo's threads ended meanwhile, their CPU not counted"
    floor_ratio=$(ratio "$kivo_us" "$3" "$floor_us" "$floor_pics")
    kivo_per=$(ratio "$kivo_us" "$3" 1000 1)
    floor_per=$(ratio "$floor_us" "$floor_pics" 1000 1)
    echo "$1: ${floor_ratio}x floor (Kivo $kivo_per ms/picture, $3 pictures; floor $floor_per ms/picture," \
        "$floor_pics pictures$note; load $(cut -d' ' -f1-3 /proc/loadavg))"
}
echo "whole program, load before: $(cat /proc/loadavg)"
start=$(date +%s%N)
at_ms() { echo $((($(date +%s%N) - start) / 1000000)); }
kivo_start "$home"
motion_start "$work/motion-whole"
pictures_wait "$home/footage" "$kivo_pid"
start_kivo_threads=$(process_threads_ns "$kivo_pid")
start_kivo_pics=$(pictures_count "$home/footage")
kivo_first_cpu=$(process_cpu_ms "$kivo_pid")
kivo_first_ms=$(at_ms)
# sample <name>: both programs' CPU and pictures now, as <name>_kivo_cpu and so on.
sample() {
    eval "$1_kivo_threads=\"$(process_threads_ns "$kivo_pid")\""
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
echo "whole program from start, window shown: $(ratio "$run_kivo_cpu" "$run_kivo_pics" "$run_motion_cpu" "$run_motion_pics")x Motion"
echo "whole program after warm-up, window shown: $(ratio $((after_kivo_cpu - warm_kivo_cpu)) $((after_kivo_pics - warm_kivo_pics)) \
$((after_motion_cpu - warm_motion_cpu)) $((after_motion_pics - warm_motion_pics)))x Motion (which paints nothing)"
echo "start-up: Kivo $kivo_first_cpu ms to its first picture, Motion $warm_motion_cpu ms in its first 10 s (goal: Kivo's below)"
echo "load after: $(cat /proc/loadavg)"
kivo_close
process_end "$motion_pid"
motion_pid=
floor_measure
floor_line "whole program from its first picture, window shown" "$(cpu_between "$start_kivo_threads" "$run_kivo_threads")" \
    $((run_kivo_pics - start_kivo_pics))
floor_line "whole program after warm-up, window shown" "$(cpu_between "$warm_kivo_threads" "$after_kivo_threads")" \
    $((after_kivo_pics - warm_kivo_pics))

# The cases after a warm-up: each a fresh Kivo home beside a fresh peer.
if ! command -v xdotool >/dev/null 2>&1; then
    echo "SKIPPED minimised, hidden to the tray and live view: xdotool is not installed (apt-get install xdotool)"
    exit 0
fi
desktop_ensure
peer_pids=()
peer_dir=
viewer_pid=
peer_end() {
    process_end "$viewer_pid"
    process_end "$motion_pid"
    viewer_pid=
    motion_pid=
    peer_pids=()
}
# cpu_sum <pid...>: the processes' CPU together, in ms; the run ends when one has ended.
cpu_sum() {
    local total=0 pid cpu
    for pid in "$@"; do
        if ! cpu=$(process_cpu_ms "$pid"); then
            echo "A peer process ended early (see $work)" >&2
            exit 2
        fi
        total=$((total + cpu))
    done
    echo "$total"
}
# The id of Kivo's main window while it is mapped: its largest mapped window (the tray icon is one
# too), or nothing.
kivo_window() {
    local id width
    for id in $(xdotool search --onlyvisible --pid "$kivo_pid" --name '^Kivo Rizi$' 2>/dev/null || true); do
        width=$(xdotool getwindowgeometry "$id" 2>/dev/null | sed -n 's/^ *Geometry: \([0-9]*\)x.*/\1/p')
        if [ "${width:-0}" -ge 400 ]; then
            echo "$id"
            return 0
        fi
    done
}
# kivo_window_wait <shown|hidden>: until Kivo's main window is mapped (its id is printed) or no
# longer is.
kivo_window_wait() {
    local id
    for _ in $(seq 300); do
        id=$(kivo_window)
        if [ "$1" = shown ] && [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        if [ "$1" = hidden ] && [ -z "$id" ]; then
            return 0
        fi
        sleep 0.1
    done
    echo "Kivo's window was not $1 in time" >&2
    exit 2
}
# case_start <plain|tray> <peer folder> [stream port]: Kivo in a fresh home (with "tray",
# minimising hides its window to the tray) and a fresh Motion; returns once Kivo stored a picture.
case_start() {
    local seed=()
    if [ "$1" = tray ]; then
        seed=(tray)
    fi
    kivo_home_make "$home" network-camera "127.0.0.1:$port" "${seed[@]}"
    peer_dir=$2
    kivo_start "$home"
    motion_start "$peer_dir" "${3:-}"
    peer_pids=("$motion_pid")
    pictures_wait "$home/footage" "$kivo_pid"
}
# measure <case> <against>: after a 10 s warm-up, Kivo's CPU per stored picture against the peer's
# (the CPU of peer_pids together, the pictures under peer_dir) over `seconds`; Kivo's figures stay
# in kivo_ms, kivo_cpu (cpu_between's) and kivo_pics.
measure() {
    local load kivo0 kivo_threads0 peer0 kivo_pics0 peer_pics0 peer_ms peer_pics
    sleep 10
    load=$(cat /proc/loadavg)
    kivo0=$(process_cpu_ms "$kivo_pid")
    kivo_threads0=$(process_threads_ns "$kivo_pid")
    peer0=$(cpu_sum "${peer_pids[@]}")
    kivo_pics0=$(pictures_count "$home/footage")
    peer_pics0=$(pictures_count "$peer_dir")
    sleep "$seconds"
    kivo_ms=$(($(process_cpu_ms "$kivo_pid") - kivo0))
    kivo_cpu=$(cpu_between "$kivo_threads0" "$(process_threads_ns "$kivo_pid")")
    peer_ms=$(($(cpu_sum "${peer_pids[@]}") - peer0))
    kivo_pics=$(($(pictures_count "$home/footage") - kivo_pics0))
    peer_pics=$(($(pictures_count "$peer_dir") - peer_pics0))
    echo "$1 (load at its start: $load): Kivo $kivo_ms ms, $kivo_pics pictures; $2 $peer_ms ms, $peer_pics pictures:" \
        "$(ratio "$kivo_ms" "$kivo_pics" "$peer_ms" "$peer_pics")x $3"
}

# unseen_case <plain|tray> <case>: `rounds` rounds of Kivo with its window minimised (with "tray",
# hidden to the tray), each followed by the floor; then the median of the rounds' ratios.
unseen_case() {
    local round ratios=() kivo_pers=() floor_pers=()
    for round in $(seq "$rounds"); do
        case_start "$1" "$work/motion-$1-$round"
        xdotool windowminimize "$(kivo_window_wait shown)"
        kivo_window_wait hidden
        measure "$2, round $round" "Motion" "(goal <= 0.35)"
        kivo_close
        peer_end
        floor_measure
        floor_line "$2, round $round" "$kivo_cpu" "$kivo_pics"
        ratios+=("$floor_ratio")
        kivo_pers+=("$kivo_per")
        floor_pers+=("$floor_per")
    done
    echo "$2: $(median "${ratios[@]}")x floor, median of $rounds rounds (${ratios[*]}; Kivo ms/picture" \
        "${kivo_pers[*]}, floor ${floor_pers[*]}) (goal <= 1.30x)"
}

unseen_case plain "whole program minimised"
if [ -n "$tray_missing" ]; then
    echo "SKIPPED hidden to the tray: $tray_missing"
else
    unseen_case tray "whole program hidden to the tray"
fi

for element in souphttpsrc multipartdemux jpegdec videoscale ximagesink; do
    if ! gst-inspect-1.0 "$element" >/dev/null 2>&1; then
        echo "SKIPPED live view: the viewer needs GStreamer's $element" \
            "(apt-get install gstreamer1.0-tools gstreamer1.0-plugins-good gstreamer1.0-plugins-base gstreamer1.0-x)"
        exit 0
    fi
done
pane_size=${KIVO_BENCH_PANE_SIZE:-320x240}
stream_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
case_start plain "$work/motion-live" "$stream_port"
kivo_window_wait shown >/dev/null
# Motion's stream serves pictures once Motion has one.
pictures_wait "$peer_dir" "$motion_pid"
gst-launch-1.0 -q souphttpsrc location="http://127.0.0.1:$stream_port/" retries=-1 ! multipartdemux ! jpegdec \
    ! videoscale ! "video/x-raw,width=${pane_size%x*},height=${pane_size#*x}" ! videoconvert ! ximagesink sync=false \
    >"$work/viewer.log" 2>&1 &
viewer_pid=$!
peer_pids+=("$viewer_pid")
measure "live view at $pane_size, Kivo's pane shown" "Motion with its stream and the viewer" ""
if ! kill -0 "$viewer_pid" 2>/dev/null; then
    echo "The viewer ended early; its log:" >&2
    cat "$work/viewer.log" >&2
fi
kivo_close
peer_end
floor_measure
floor_line "live view at $pane_size, Kivo's pane shown" "$kivo_cpu" "$kivo_pics"
echo "load after: $(cat /proc/loadavg)"
