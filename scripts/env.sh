# Shared environment of the build scripts (sourced).

# ccache hits across fresh clones need paths relative to the clone and
# tolerance of juce_core's __DATE__.
export CCACHE_BASEDIR="$root"
export CCACHE_SLOPPINESS=time_macros
export CCACHE_MAXSIZE=8G
export CCACHE_NOHASHDIR=1

jack_pid=""

start_dummy_jack() {
    export JACK_NO_AUDIO_RESERVATION=1
    export JACK_DEFAULT_SERVER="zantho-test-$$"
    jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >/tmp/jackd-$$.log 2>&1 &
    jack_pid=$!
    timeout 10 jack_wait -w -s "$JACK_DEFAULT_SERVER" >/dev/null 2>&1 || true
    # Clients may connect before the driver has registered its ports; a
    # program scanning in that gap would open without audio inputs.
    local tries
    for tries in $(seq 100); do
        [ "$(jack_lsp -s "$JACK_DEFAULT_SERVER" 2>/dev/null | grep -c '^system:')" -ge 4 ] && break
        sleep 0.1
    done
}

stop_dummy_jack() {
    if [ -n "$jack_pid" ]; then
        kill "$jack_pid" 2>/dev/null || true
        wait "$jack_pid" 2>/dev/null || true
        jack_pid=""
    fi
}
