#!/bin/bash
# What an orderly close keeps on a slow disk: Kivo started in a home of its own with two test
# cameras taking 3 pictures a second each, every fdatasync made to sleep first (default 1500 ms, a
# busy USB disk or a network share) by a preloaded library; after the recording time (default 40 s)
# SIGTERM. Prints per run the pictures stored, those the log counts as not saved, how old the
# newest stored picture was at the signal, the close's time and the load average.
#
#   bench/close_on_slow_disk.sh [build folder (default build/release)] [delay ms] [seconds] [runs (default 3)]
#
# The build folder needs the benchmarks (-DKIVO_BUILD_BENCH=ON). Not a test.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
delay=${2:-1500}
seconds=${3:-40}
runs=${4:-3}
source "$here/bench/whole_program.sh"
programs_require "-DKIVO_BUILD_BENCH=ON" "$build/bin/Kivo" "$build/bench/KivoHomeSeed"
work=$(mktemp -d)
cleanup() {
    whole_program_cleanup
    rm -rf "$work"
}
trap cleanup EXIT

cc -shared -fPIC -O2 -o "$work/slow_data_sync.so" "$here/tests/support/SlowDataSync.c"
# A program of the run's own (a hard link), so that its Logs/Kivo.log holds this run alone.
program_folder=$work/bin
display_ensure
for run in $(seq "$runs"); do
    home=$work/home
    kivo_home_make "$home" test-cameras 2 333
    rm -rf "$program_folder"
    mkdir -p "$program_folder"
    ln "$build/bin/Kivo" "$program_folder/Kivo" 2>/dev/null || cp "$build/bin/Kivo" "$program_folder/Kivo"
    env HOME="$home" XDG_CONFIG_HOME="$home" XDG_DATA_HOME="$home" XDG_CACHE_HOME="$home" XDG_RUNTIME_DIR="$home" \
        KIVO_TEST_CAMERAS=2 LD_PRELOAD="$work/slow_data_sync.so" KIVO_TEST_FDATASYNC_DELAY_MS="$delay" \
        "$program_folder/Kivo" >"$home/kivo.out" 2>&1 &
    kivo_pid=$!
    kivo_pictures_wait "$home" 1
    sleep "$seconds"
    load=$(cut -d' ' -f1-3 /proc/loadavg)
    signalled_ms=$(date +%s%3N)
    kivo_close
    stored=$(pictures_count "$home/footage")
    newest=$(find "$home/footage" -type f -name '*.jpg' -printf '%f\n' | sed 's/^[0-9]*-//; s/\.jpg$//' | sort | tail -1)
    newest_ms=$(date -d "${newest:0:4}-${newest:4:2}-${newest:6:2} ${newest:8:2}:${newest:10:2}:${newest:12:2}.${newest:14:3}" +%s%3N)
    log=$program_folder/Logs/Kivo.log
    queued=$(grep -o 'Closing: saving [0-9]* queued' "$log" | grep -o '[0-9]*' || echo 0)
    lost=$(grep -o '[0-9]* snapshots taken before the close were not saved' "$log" | grep -o '^[0-9]*' || echo 0)
    echo "run $run: delay ${delay} ms, recorded ${seconds} s, load $load"
    echo "  stored: $stored, queued at the close: $queued, counted as not saved: $lost," \
        "newest stored picture taken $((signalled_ms - newest_ms)) ms before the signal," \
        "close: $((close_ms / 1000)).$(printf '%03d' $((close_ms % 1000))) s"
done
