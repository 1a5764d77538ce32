#!/bin/bash
# What an orderly close keeps on a slow disk: Kivo started in a home of its own with two test
# cameras taking 3 pictures a second each, every fdatasync made to sleep first (default 1500 ms, a
# busy USB disk or a network share) by a preloaded library, or, with the delay "hang", every
# fdatasync after the first 30 made never to return (a network share whose server went away); after
# the recording time (default 40 s) SIGTERM. Prints per run the pictures stored, those queued at the
# close, the close's own counts (stored, left for the next start, never written), how old the newest
# stored picture was at the signal, the close's time and the load average; then starts Kivo again on
# the same home (no cameras, no preload) and prints what that start recovered of what was left.
#
#   bench/close_on_slow_disk.sh [build folder (default build/release)] [delay ms, or hang] [seconds] [runs (default 3)]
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

if [ "$delay" = hang ]; then
    disk=(KIVO_TEST_FDATASYNC_HANG_AFTER=30)
    disk_text="syncs never return after the first 30"
else
    disk=(KIVO_TEST_FDATASYNC_DELAY_MS="$delay")
    disk_text="each sync ${delay} ms"
fi

# The temporaries below a folder, as the snapshot writer names them.
temporaries_count() {
    find "$1" -type f -name '.*.~kivo-*' 2>/dev/null | wc -l
}

# Starts the program of the run (below) in the home $1 with the environment entries that follow.
program_start() {
    local home=$1
    shift
    env HOME="$home" XDG_CONFIG_HOME="$home" XDG_DATA_HOME="$home" XDG_CACHE_HOME="$home" XDG_RUNTIME_DIR="$home" \
        "$@" "$program_folder/Kivo" >>"$home/kivo.out" 2>&1 &
    kivo_pid=$!
}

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
    program_start "$home" KIVO_TEST_CAMERAS=2 LD_PRELOAD="$work/slow_data_sync.so" "${disk[@]}"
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
    counts=$(grep -o 'Closing: [0-9]* snapshots stored.*never written' "$log" | sed 's/^Closing: //' || echo "none logged")
    left=$(temporaries_count "$home/footage")
    echo "run $run: $disk_text, recorded ${seconds} s, load $load"
    echo "  stored: $stored, queued at the close: $queued, the close's counts: $counts," \
        "newest stored picture taken $((signalled_ms - newest_ms)) ms before the signal," \
        "close: $((close_ms / 1000)).$(printf '%03d' $((close_ms % 1000))) s"
    # The next start recovers what the close left.
    program_start "$home"
    for _ in $(seq 600); do
        [ "$(temporaries_count "$home/footage")" -eq 0 ] && break
        sleep 0.1
    done
    recovered=$(($(pictures_count "$home/footage") - stored))
    kivo_close
    echo "  temporaries left: $left, recovered by the next start: $recovered," \
        "temporaries after it: $(temporaries_count "$home/footage")"
done
