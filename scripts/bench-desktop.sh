# shellcheck shell=bash
# Sourced by scripts/bench-rest and scripts/bench-use: the release app on a private desktop. Gives
#   bench_home [PLIST ENTRIES]   a home of its own past the first-run setup, with these plist entries added
#   bench_first_home             a home of its own where nothing was set up: the app opens its set-up
#   bench_desktop                Xvfb, a private session bus, openbox and polybar when installed, all ended on exit
#   bench_start_app [VAR=VALUE]… the app beside them, its standard error in $work/tarnwick.log; sets app_pid
#   bench_cpu, bench_neighbour_cpu, bench_read_threads  readings of the app (and polybar beside it)
#   bench_spawn COMMAND…         a further process, ended on exit; its id in bench_last_pid
#   bench_window SECONDS FILE    CPU and thread readings over one window
#   bench_reading SECONDS LABEL  one window of the process app_pid names, summed up in $reading
#   bench_cover FILE             a cover for the scripted player
# Expects $root set to the checkout; sets $work, $app, $neighbour, $neighbour_pid, $DISPLAY.
# BENCH_WRAPPER="COMMAND…" starts the app under that command (scripts/record-code-order: callgrind), and then
# bench_mark dumps callgrind's counts so far, to part the run's stages.
# BENCH_DISPLAY=N runs Xvfb as display :N rather than the first free one; BENCH_APP=PATH runs that build of the
# app (another commit's, kept aside) beside this checkout's helpers, to compare two builds in one sitting.
cmake --preset release >/dev/null
# shellcheck disable=SC2086  # a list of targets
cmake --build --preset release --target tarnwick ${bench_targets:-} >/dev/null
app=${BENCH_APP:-$root/build/release/Tarnwick/tarnwick}

work=$(mktemp -d)
bench_pids=()
bench_cleanup() {
    for ((i = ${#bench_pids[@]} - 1; i >= 0; i--)); do
        kill "${bench_pids[i]}" 2>/dev/null || true
        wait "${bench_pids[i]}" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap bench_cleanup EXIT
trap 'exit 130' INT TERM

# A home of its own: nothing of the user's is read or written.
bench_first_home() {
    export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share \
           XDG_CACHE_HOME=$work/home/.cache XDG_STATE_HOME=$work/home/.local/state XDG_RUNTIME_DIR=$work/runtime
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$HOME" "$XDG_RUNTIME_DIR"
}
bench_home() {
    bench_first_home
    # Past the first-run setup, whose pane holds the island open wherever the pointer rests.
    mkdir -m 700 -p "$XDG_CONFIG_HOME" "$XDG_CONFIG_HOME/tarnwick"
    cat >"$XDG_CONFIG_HOME/tarnwick/com.tarnwick.Tarnwick.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>tarnwick.setup.completed.v1</key><true/>${1:-}</dict></plist>
PLIST
    chmod 600 "$XDG_CONFIG_HOME/tarnwick/com.tarnwick.Tarnwick.plist"
}

bench_desktop() {
    local number
    if [ -n "${BENCH_DISPLAY:-}" ]; then
        number=$BENCH_DISPLAY
        Xvfb ":$number" -nolisten tcp -screen 0 1512x982x24 2>"$work/xvfb.log" &
        bench_pids+=($!)
        for _ in $(seq 100); do xdpyinfo -display ":$number" >/dev/null 2>&1 && break; sleep 0.1; done
        xdpyinfo -display ":$number" >/dev/null 2>&1 || { echo "bench: Xvfb did not start on :$number" >&2; exit 1; }
    else
        mkfifo "$work/displayfd"
        Xvfb -displayfd 3 -nolisten tcp -screen 0 1512x982x24 3>"$work/displayfd" 2>"$work/xvfb.log" &
        bench_pids+=($!)
        read -r -t 10 number <"$work/displayfd" || { echo "bench: Xvfb did not start" >&2; exit 1; }
    fi
    export DISPLAY=":$number"
    dbus-daemon --session --nofork --nopidfile --print-address=1 >"$work/bus" 2>/dev/null &
    bench_pids+=($!)
    for _ in $(seq 50); do [ -s "$work/bus" ] && break; sleep 0.1; done
    DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
    export DBUS_SESSION_BUS_ADDRESS
    openbox --sm-disable >/dev/null 2>&1 &
    bench_pids+=($!)
    neighbour="none"
    neighbour_pid=""
    if command -v polybar >/dev/null; then
        cat >"$work/polybar.ini" <<'INI'
[bar/bench]
width = 100%
height = 24
bottom = true
modules-right = date
[module/date]
type = internal/date
interval = 1
time = %H:%M:%S
label = %time%
INI
        polybar --config="$work/polybar.ini" bench >/dev/null 2>&1 &
        bench_pids+=($!)
        neighbour_pid=$!
        neighbour="polybar $(polybar --version 2>/dev/null | awk 'NR == 1 { print $2 }')"
    fi
}

bench_spawn() {
    # A background job reads /dev/null unless told otherwise: keep the caller's input.
    "$@" <&0 &
    bench_last_pid=$!
    bench_pids+=("$bench_last_pid")
}

bench_start_app() {
    # shellcheck disable=SC2086  # a command and its arguments
    env "$@" ${BENCH_WRAPPER:-} "$app" 2>"$work/tarnwick.log" &
    app_pid=$!
    bench_pids+=("$app_pid")
    # Two minutes under a wrapper, which runs the app many times slower.
    for _ in $(seq "$([ -n "${BENCH_WRAPPER:-}" ] && echo 1200 || echo 200)"); do
        grep -q "Island start took" "$work/tarnwick.log" 2>/dev/null && break
        sleep 0.1
    done
    grep -q "Island start took" "$work/tarnwick.log" || { echo "bench: Tarnwick did not start" >&2; cat "$work/tarnwick.log" >&2; exit 1; }
}

bench_mark() { [ -z "${BENCH_WRAPPER:-}" ] || callgrind_control --dump "$app_pid" >/dev/null; }

ticks=$(getconf CLK_TCK)
bench_cpu() { awk '{ print $14 + $15 }' "/proc/$app_pid/stat"; }
bench_neighbour_cpu() { [ -n "$neighbour_pid" ] && awk '{ print $14 + $15 }' "/proc/$neighbour_pid/stat" || echo 0; }
# One reading of every thread: "<time> <tid> <voluntary switches> <name>", a line each. Threads come and go
# during a run, so they are counted per thread id, never as a sum of whoever is alive at each end.
bench_read_threads() {
    local now t n
    now=$(date +%s.%N)
    for t in /proc/"$app_pid"/task/*; do
        n=$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$t/status" 2>/dev/null) || continue
        [ -n "$n" ] && echo "$now ${t##*/} $n $(cat "$t/comm" 2>/dev/null)"
    done
}
# One window of SECONDS: sets cpu0 cpu1 t0 t1 n0 n1 (the app's and polybar's CPU ticks, the times) and writes
# the app's thread readings, once a second, to FILE. A thread that ends before the last reading keeps the one
# taken while it was still alive.
bench_window() {
    local seconds=$1 file=$2 end
    cpu0=$(bench_cpu) t0=$(date +%s.%N) n0=$(bench_neighbour_cpu)
    bench_read_threads >"$file"
    end=$(awk -v t="$t0" -v s="$seconds" 'BEGIN { printf "%.3f", t + s }')
    while awk -v e="$end" -v now="$(date +%s.%N)" 'BEGIN { exit !(now + 1 < e) }'; do
        sleep 1
        bench_read_threads >>"$file"
    done
    sleep "$(awk -v e="$end" -v now="$(date +%s.%N)" 'BEGIN { d = e - now; printf "%.3f", (d > 0 ? d : 0) }')"
    cpu1=$(bench_cpu) t1=$(date +%s.%N) n1=$(bench_neighbour_cpu)
    bench_read_threads >>"$file"
}

# One window of SECONDS of the process app_pid names (the app, or a peer put in its place), summed up in
# `reading`: "<LABEL>|<its CPU, % of a core>|<its wake-ups a second>|<polybar's CPU, % of a core>".
bench_reading() {
    bench_window "$1" "$work/threads"
    local wakeups
    wakeups=$("$root/scripts/bench-rest-wakeups" "$app_pid" "$t0" "$t1" <"$work/threads" | awk 'NR == 1 { print $2 }')
    reading=$(awk -v s="$2" -v c0="$cpu0" -v c1="$cpu1" -v n0="$n0" -v n1="$n1" -v t0="$t0" -v t1="$t1" -v hz="$ticks" -v w="$wakeups" \
        'BEGIN { d = t1 - t0; printf "%s|%.3f|%s|%.3f", s, 100 * (c1 - c0) / hz / d, w, 100 * (n1 - n0) / hz / d }')
}

# A cover of 600 by 600 pixels at FILE, as a player's artwork cache holds one, for the scripted player.
bench_cover() {
    python3 - "$1" <<'PY'
import struct, sys, zlib
w = h = 600
rows = b"".join(b"\0" + bytes(v for x in range(w) for v in (x * 255 // w, y * 255 // h, 128)) for y in range(h))
chunk = lambda kind, data: struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
open(sys.argv[1], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                              + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
PY
}
