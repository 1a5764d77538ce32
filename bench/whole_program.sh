# Helpers of the whole-program benchmarks (sourced, not run): Kivo started as a user starts it, in
# a home folder of its own, on the display that is set or on an Xvfb display of the run's own.
# The caller sets `build` and `work` (a temporary folder it removes) and calls whole_program_cleanup
# from its exit trap.

kivo_pid=
xvfb_pid=
wm_pid=
tray_pid=
tray_missing=

# Starts the fake network camera $1 on a free loopback port: a still 640x480 Motion JPEG stream at
# 10 pictures a second. Sets camera_pid and port; ends the run when the camera does not start.
network_camera_start() {
    "$1" --port 0 --fps 10 --size 640x480 --still >"$work/camera.out" 2>&1 &
    camera_pid=$!
    port=
    for _ in $(seq 100); do
        port=$(sed -n 's/^Fake network camera at 127.0.0.1 port \([0-9]*\)$/\1/p' "$work/camera.out")
        [ -n "$port" ] && return 0
        sleep 0.1
    done
    echo "The fake network camera did not start:" >&2
    cat "$work/camera.out" >&2
    exit 2
}

# Ends the run when one of the programs is not built; the first argument says how to build them.
programs_require() {
    local build_options=$1
    shift
    for program in "$@"; do
        if [ ! -x "$program" ]; then
            echo "Missing $program: build with $build_options" >&2
            exit 2
        fi
    done
}

# Ends a process that this shell started, if any, and waits for it. Never fails: exit traps run
# under `set -e`, and a killed process's status would end the trap before the rest is cleaned up.
process_end() {
    [ -n "$1" ] || return 0
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

whole_program_cleanup() {
    process_end "$kivo_pid"
    process_end "$tray_pid"
    process_end "$wm_pid"
    process_end "$xvfb_pid"
    kivo_pid=
    tray_pid=
    wm_pid=
    xvfb_pid=
}

# Starts an Xvfb display of the run's own when none is set.
display_ensure() {
    [ -n "${DISPLAY:-}" ] && return 0
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    if [ ! -s "$work/display" ]; then
        echo "Xvfb did not start" >&2
        exit 2
    fi
    export DISPLAY=:$(head -n1 "$work/display")
}

# On a display of the run's own, a window manager (openbox: windows can be minimised) and a tray
# (trayer); a display that was set has its own. Without openbox the run ends here, saying so;
# without trayer, tray_missing says why nothing can be hidden to the tray.
desktop_ensure() {
    [ -n "$xvfb_pid" ] || return 0
    if ! command -v openbox >/dev/null 2>&1; then
        echo "SKIPPED the cases that minimise: openbox is not installed (apt-get install openbox)"
        exit 0
    fi
    openbox >/dev/null 2>&1 &
    wm_pid=$!
    if ! command -v trayer >/dev/null 2>&1; then
        tray_missing="trayer is not installed (apt-get install trayer)"
        return 0
    fi
    trayer >/dev/null 2>&1 &
    tray_pid=$!
    # Both take their place on the display before a program asks for them.
    sleep 1
}

# The CPU time of a process so far (all its threads, ended ones too), in milliseconds.
process_cpu_ms() {
    local ticks
    ticks=$(awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null) || return 1
    echo $((ticks * 1000 / $(getconf CLK_TCK)))
}

# The CPU time of each thread of a process so far, from the scheduler's own account (nanoseconds,
# not clock ticks): one "<thread id> <ns>" line a thread. Give two of these to cpu_between.
process_threads_ns() {
    awk '{ n = split(FILENAME, part, "/"); print part[n - 1], $1 }' /proc/"$1"/task/*/schedstat 2>/dev/null || true
}

# cpu_between <threads before> <threads after>: the CPU the process spent in between, in
# microseconds, then the count of threads that ended in between (their CPU since "before" is not
# in the figure; a thread that started counts from its start).
cpu_between() {
    awk -v before="$1" -v after="$2" 'BEGIN {
        n = split(before, lines, "\n")
        for (i = 1; i <= n; i++) if (split(lines[i], f, " ") == 2) start[f[1]] = f[2]
        n = split(after, lines, "\n")
        total = 0
        for (i = 1; i <= n; i++) if (split(lines[i], f, " ") == 2) { total += f[2] - start[f[1]]; seen[f[1]] = 1 }
        ended = 0
        for (t in start) if (!(t in seen)) ended++
        printf "%d %d\n", total / 1000, ended
    }'
}

# Pictures stored under a folder (files, links not counted).
pictures_count() {
    find "$1" -type f -name '*.jpg' 2>/dev/null | wc -l
}

# Waits until the footage of the home $1 holds $2 pictures; ends the run when Kivo ended first.
kivo_pictures_wait() {
    for _ in $(seq 1200); do
        [ "$(pictures_count "$1/footage")" -ge "$2" ] && return 0
        if ! kill -0 "$kivo_pid" 2>/dev/null; then
            echo "Kivo ended early; its output:" >&2
            cat "$1/kivo.out" >&2
            exit 2
        fi
        sleep 0.1
    done
}

# Makes the home folder $1 and seeds it (KivoHomeSeed's arguments after the home).
kivo_home_make() {
    local home=$1
    shift
    rm -rf "$home"
    mkdir -p "$home"
    "$build/bench/KivoHomeSeed" "$home" "$@" >/dev/null 2>&1
}

# Starts Kivo in the home $1 (environment entries may follow as NAME=value); sets kivo_pid.
kivo_start() {
    local home=$1
    shift
    env HOME="$home" XDG_CONFIG_HOME="$home" XDG_DATA_HOME="$home" XDG_CACHE_HOME="$home" \
        XDG_RUNTIME_DIR="$home" "$@" "$build/bin/Kivo" >"$home/kivo.out" 2>&1 &
    kivo_pid=$!
}

# Sends SIGTERM to Kivo and waits for its end; sets close_ms to the milliseconds the close took.
# Called in this shell, not in a command substitution: only the shell that started Kivo can wait
# for it.
kivo_close() {
    local start end
    start=$(date +%s%N)
    kill -TERM "$kivo_pid"
    wait "$kivo_pid" 2>/dev/null || true
    end=$(date +%s%N)
    kivo_pid=
    close_ms=$(((end - start) / 1000000))
}
