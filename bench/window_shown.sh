#!/bin/bash
# The main thread's load with the main window shown, and the CPU per stored picture: Kivo as a user
# starts it, in a home of its own with one network camera (the fake network camera: a still 640x480
# Motion JPEG stream at 10 pictures a second, one picture stored a second), its window shown and
# its pane painting. After a 10 s warm-up, over `seconds`: the main thread's CPU in milliseconds a
# second and the whole process's CPU per stored picture, from the scheduler's account of each
# thread. Given two build folders, A and B run in turn (A B A B ...) for `pairs` pairs, each in a
# fresh home on the same stream; then the medians of each and B's against A's, with the load.
#
#   bench/window_shown.sh <build A> [build B] [seconds (default 30)] [pairs (default 3)]
#
# Each build folder needs the benchmarks (-DKIVO_BUILD_BENCH=ON); the camera is taken from the
# first one holding the test support (-DKIVO_BUILD_TESTS=ON). With KIVO_BENCH_PERF_DIR set, each
# measured run is also sampled with `perf record --call-graph fp` into that folder (build with
# -fno-omit-frame-pointer for whole stacks). Runs on the display that is set or on an Xvfb display
# of its own, with openbox and trayer when they are installed. Not a test.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -lt 1 ]; then
    echo "usage: $0 <build A> [build B] [seconds] [pairs]" >&2
    exit 2
fi
builds=("$1")
shift
if [ $# -gt 0 ] && [ -d "$1" ]; then
    builds+=("$1")
    shift
fi
seconds=${1:-30}
pairs=${2:-3}
perf_dir=${KIVO_BENCH_PERF_DIR:-}

source "$here/bench/whole_program.sh"
camera_program=
for build in "${builds[@]}"; do
    programs_require "-DKIVO_BUILD_BENCH=ON" "$build/bin/Kivo" "$build/bench/KivoHomeSeed"
    if [ -z "$camera_program" ] && [ -x "$build/tests/support/fake_network_camera" ]; then
        camera_program=$build/tests/support/fake_network_camera
    fi
done
if [ -z "$camera_program" ]; then
    echo "Missing fake_network_camera: build one of the folders with -DKIVO_BUILD_TESTS=ON" >&2
    exit 2
fi
if [ -n "$perf_dir" ] && ! command -v perf >/dev/null 2>&1; then
    echo "KIVO_BENCH_PERF_DIR is set but perf is not installed (apt-get install linux-perf)" >&2
    exit 2
fi
work=$(mktemp -d)
camera_pid=
perf_pid=
cleanup() {
    process_end "$perf_pid"
    process_end "$camera_pid"
    whole_program_cleanup
    rm -rf "$work"
}
trap cleanup EXIT

network_camera_start "$camera_program"
display_ensure
# As on a desktop: a window manager and a tray, when openbox is there (see desktop_ensure).
if command -v openbox >/dev/null 2>&1; then
    desktop_ensure
fi
home=$work/home

# median <value...>: the middle value (the lower one of an even count).
median() {
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $0 } END { print v[int((NR + 1) / 2)] }'
}

# run <index of the build> <round>: one measured run; appends to main_<index> and per_<index>.
declare -A results
run() {
    local index=$1 round=$2 main0 main1 threads0 pics0 pics cpu load
    build=${builds[$index]}
    kivo_home_make "$home" network-camera "127.0.0.1:$port"
    kivo_start "$home"
    kivo_pictures_wait "$home" 1
    sleep 10
    load=$(cut -d' ' -f1-3 /proc/loadavg)
    if [ -n "$perf_dir" ]; then
        mkdir -p "$perf_dir"
        perf record -q -F 999 --call-graph fp -p "$kivo_pid" -o "$perf_dir/$(basename "$build")-$round.data" \
            >/dev/null 2>&1 &
        perf_pid=$!
    fi
    main0=$(awk '{ print $1 }' "/proc/$kivo_pid/task/$kivo_pid/schedstat")
    threads0=$(process_threads_ns "$kivo_pid")
    pics0=$(pictures_count "$home/footage")
    sleep "$seconds"
    main1=$(awk '{ print $1 }' "/proc/$kivo_pid/task/$kivo_pid/schedstat")
    cpu=$(cpu_between "$threads0" "$(process_threads_ns "$kivo_pid")")
    pics=$(($(pictures_count "$home/footage") - pics0))
    if [ -n "$perf_pid" ]; then
        kill -INT "$perf_pid" 2>/dev/null || true
        wait "$perf_pid" 2>/dev/null || true
        perf_pid=
    fi
    kivo_close
    local main_ms per
    main_ms=$(awk -v a="$main0" -v b="$main1" -v s="$seconds" 'BEGIN { printf "%.2f", (b - a) / 1e6 / s }')
    per=$(awk -v us="${cpu% *}" -v n="$pics" 'BEGIN { if (n == 0) print "n/a"; else printf "%.2f", us / 1000 / n }')
    echo "$(basename "$build") round $round: main thread $main_ms ms/s; $per ms CPU/picture ($pics pictures," \
        "${cpu#* } threads ended); load $load"
    results[main_$index]+=" $main_ms"
    results[per_$index]+=" $per"
}

echo "load before: $(cat /proc/loadavg)"
for round in $(seq "$pairs"); do
    for index in "${!builds[@]}"; do
        run "$index" "$round"
    done
done
main_medians=()
per_medians=()
for index in "${!builds[@]}"; do
    # shellcheck disable=SC2086
    main_medians[index]=$(median ${results[main_$index]})
    # shellcheck disable=SC2086
    per_medians[index]=$(median ${results[per_$index]})
    echo "$(basename "${builds[$index]}"): main thread ${main_medians[$index]} ms/s, ${per_medians[$index]} ms CPU/picture" \
        "(medians of $pairs runs of $seconds s)"
done
if [ "${#builds[@]}" -eq 2 ]; then
    echo "B against A: main thread $(awk -v a="${main_medians[0]}" -v b="${main_medians[1]}" 'BEGIN { printf "%.2f", b / a }')x," \
        "CPU per picture $(awk -v a="${per_medians[0]}" -v b="${per_medians[1]}" 'BEGIN { printf "%.2f", b / a }')x"
fi
echo "load after: $(cat /proc/loadavg)"
