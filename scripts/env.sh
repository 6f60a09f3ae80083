# Private display and sound server for tests and headless runs; sourced by scripts/test and scripts/run.
# Each start function records what it started; stop_services ends exactly that, by PID.

started_pids=()

# Runs the command every 50 ms, up to TRIES times, until it succeeds.
await() {
  local tries=$1 i
  shift
  for ((i = 0; i < tries; i++)); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

quietly() { "$@" >/dev/null 2>&1; }

pulse_answers() { [ -s "$XDG_RUNTIME_DIR/pulse/pid" ] && quietly pactl info; }

start_sound_server() {
  export XDG_RUNTIME_DIR
  XDG_RUNTIME_DIR=$(mktemp -d /tmp/spoolwave-run.XXXXXX)
  chmod 700 "$XDG_RUNTIME_DIR"
  unset PULSE_SERVER
  # Off any session bus: each server there takes one name, and the tests start more.
  env -u DBUS_SESSION_BUS_ADDRESS pulseaudio --daemonize=yes --exit-idle-time=-1 -n --disable-shm=yes --use-pid-file=yes \
    --log-target=file:"$XDG_RUNTIME_DIR/pulse.log" --load=module-native-protocol-unix \
    --load="module-null-sink sink_name=ci_null norewinds=1 rate=44100 channels=2" \
    >/dev/null 2>&1 || { echo "could not start the sound server" >&2; return 1; }
  await 100 pulse_answers || { echo "the sound server did not answer" >&2; return 1; }
  pactl set-default-sink ci_null >/dev/null
  started_pids+=("$(cat "$XDG_RUNTIME_DIR/pulse/pid")")
}

# A private JACK server on the dummy driver (no sound card needed), 44.1 kHz at
# 512 frames a period: the tests check frames, not latency, and a busy
# machine makes a server of shorter periods miss cycles every few seconds.
# Its name is in SPOOLWAVE_TEST_JACK: the tests that play through JACK put it
# in JACK_DEFAULT_SERVER themselves, so every other deck still finds no JACK
# server and plays through PulseAudio.
start_jack_server() {
  # A JACK server killed outright leaves its entry in JACK's shared registry,
  # which holds eight; with no server running, none of them is in use.
  pgrep -x jackd >/dev/null || rm -f /dev/shm/jack-shm-registry /dev/shm/jack_sem.* /dev/shm/jack-[0-9]*
  export SPOOLWAVE_TEST_JACK="spoolwave-test-$$-$RANDOM"
  local log
  log=$(mktemp /tmp/spoolwave-jackd.XXXXXX)
  jackd -n "$SPOOLWAVE_TEST_JACK" -d dummy -r 44100 -p 512 >"$log" 2>&1 &
  started_pids+=("$!")
  if await 100 quietly env JACK_DEFAULT_SERVER="$SPOOLWAVE_TEST_JACK" jack_lsp; then
    rm -f "$log"
    return 0
  fi
  echo "could not start the JACK server:" >&2
  cat "$log" >&2
  rm -f "$log"
  return 1
}

# A private headless PipeWire: a session bus of its own, pipewire, wireplumber
# and pipewire-pulse, with a null sink ("ci_null") that drives the graph at
# 44.1 kHz and QUANTUM frames (default 1024, PipeWire's own). Its PulseAudio service is
# then the one PULSE_SERVER names; its JACK service is reached by running a
# program under pw-jack. Never started by scripts/test: the tests that play
# through PipeWire start their own.
null_sink_is_default() { [ "$(pactl get-default-sink 2>/dev/null)" = ci_null ]; }
null_sink_is_default_after_asking() { quietly pactl set-default-sink ci_null && null_sink_is_default; }

start_pipewire() {
  local quantum=${1:-1024}
  export XDG_RUNTIME_DIR
  XDG_RUNTIME_DIR=$(mktemp -d /tmp/spoolwave-run.XXXXXX)
  chmod 700 "$XDG_RUNTIME_DIR"
  unset PULSE_SERVER JACK_DEFAULT_SERVER PIPEWIRE_REMOTE
  local bus_pid
  bus_pid=$(dbus-daemon --session --address="unix:path=$XDG_RUNTIME_DIR/bus" --fork --nopidfile --print-pid 2>/dev/null) ||
    { echo "could not start a session bus" >&2; return 1; }
  started_pids+=("$bus_pid")
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
  # The session manager gives up at once on a pipewire that does not answer
  # yet: it starts once pipewire's socket is there.
  pipewire >"$XDG_RUNTIME_DIR/pipewire.log" 2>&1 &
  started_pids+=("$!")
  await 200 test -S "$XDG_RUNTIME_DIR/pipewire-0" || { echo "PipeWire did not start" >&2; return 1; }
  local program
  for program in wireplumber pipewire-pulse; do
    "$program" >"$XDG_RUNTIME_DIR/$program.log" 2>&1 &
    started_pids+=("$!")
  done
  export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
  # The service answers before the graph can make a sink, and the session
  # manager learns of the sink a moment after it is made: each is asked for
  # until it is done.
  await 100 quietly pactl load-module module-null-sink sink_name=ci_null rate=44100 channels=2 || true
  await 100 null_sink_is_default_after_asking || true
  null_sink_is_default &&
    pw-metadata -n settings 0 clock.force-rate 44100 >/dev/null &&
    pw-metadata -n settings 0 clock.force-quantum "$quantum" >/dev/null ||
    { echo "could not start PipeWire" >&2; return 1; }
}

# No GLX: the deck draws without GL, and a display that offers it makes Xvfb
# and every GTK client load the software GL driver at start. Without -noreset
# the server resets whenever its last client leaves, and refuses a deck that
# connects just then.
start_display() {
  local fd_file
  fd_file=$(mktemp)
  Xvfb -displayfd 3 -nolisten tcp -noreset -extension GLX -screen 0 1280x800x24 3>"$fd_file" >/dev/null 2>&1 &
  started_pids+=("$!")
  await 200 test -s "$fd_file" || { echo "could not start the display" >&2; rm -f "$fd_file"; return 1; }
  export DISPLAY=":$(head -n1 "$fd_file")"
  rm -f "$fd_file"
}

# A session bus, as a desktop has. Without one, every GTK program (each deck,
# each test with a window) forks to look for a bus launcher at start, which
# in a sanitizer build costs a fifth of the start. The accessibility bus it
# starts on demand ends with it.
start_session_bus() {
  local bus_pid
  bus_pid=$(dbus-daemon --session --address="unix:path=$XDG_RUNTIME_DIR/bus" --fork --nopidfile --print-pid 2>/dev/null) ||
    { echo "could not start a session bus" >&2; return 1; }
  started_pids+=("$bus_pid")
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
}

start_window_manager() {
  openbox >/dev/null 2>&1 &
  started_pids+=("$!")
}

has_ended() { ! kill -0 "$1" 2>/dev/null; }

stop_services() {
  local pid
  for pid in "${started_pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null || continue
    await 200 has_ended "$pid" || true
    kill -KILL "$pid" 2>/dev/null || true
  done
  started_pids=()
  [ -n "${XDG_RUNTIME_DIR:-}" ] && [[ "$XDG_RUNTIME_DIR" == /tmp/spoolwave-run.* ]] && rm -rf "$XDG_RUNTIME_DIR"
}
