# Sourced by the LV2 host tests: a work folder, a JACK dummy server for jalv, and stopping both (and jalv)
# politely when the script ends.
# One fixed server name: JACK keeps a small registry of servers, and a name reused after a crash is
# reclaimed, where fresh names would fill it up.
export JACK_DEFAULT_SERVER="quelora-test"
export JACK_NO_AUDIO_RESERVATION=1

stop() {
    # Ask first so JACK can unregister; force only what is still running after 5 s.
    local pid=$1
    [ -n "$pid" ] || return 0
    kill "$pid" 2>/dev/null || return 0
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
}

# start_jack_dummy <rate> <log file>: sets jackd_pid once the server answers.
start_jack_dummy() {
    jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r "$1" -p 512 >"$2" 2>&1 &
    jackd_pid=$!
    for _ in $(seq 50); do jack_lsp >/dev/null 2>&1 && break; sleep 0.2; done
}

work=$(mktemp -d)
cleanup() {
    exec 3>&- 2>/dev/null || true
    stop "${jalv_pid:-}"
    stop "${jackd_pid:-}"
    rm -rf "$work"
}
trap cleanup EXIT
