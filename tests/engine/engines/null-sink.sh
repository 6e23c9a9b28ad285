#!/usr/bin/env bash
# Runs COMMAND with a private PulseAudio server whose only sink is a null
# sink (there is no sound card here), reached through PULSE_SERVER, so the
# engine's GStreamer plays into it and the media clocks run.
#   null-sink.sh [--streams-at LINE] COMMAND...
# With --streams-at, COMMAND is the shell: when it prints LINE, the server
# must be playing at least one stream into the null sink.
set -u
streams_at=""
if [ "${1:-}" = "--streams-at" ]; then streams_at=$2; shift 2; fi

runtime=$(mktemp -d)
export XDG_RUNTIME_DIR=$runtime
socket=$runtime/pulse-native
pulseaudio --daemonize=no -n --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes \
  --log-target=file:"$runtime/pulse.log" \
  --load="module-null-sink sink_name=cabinet_null" \
  --load="module-native-protocol-unix auth-anonymous=1 socket=$socket" &
pulse=$!
export PULSE_SERVER=unix:$socket
for _ in $(seq 100); do
  pactl info >/dev/null 2>&1 && break
  sleep 0.1
done
stop_pulse() { kill "$pulse" 2>/dev/null; wait "$pulse" 2>/dev/null; rm -rf "$runtime"; }
if ! pactl info >/dev/null 2>&1; then
  echo "CABINET-TEST FAIL audio server: PulseAudio did not start"
  cat "$runtime/pulse.log"
  stop_pulse
  exit 1
fi

if [ -z "$streams_at" ]; then
  "$@"
  status=$?
  stop_pulse
  exit "$status"
fi

. "$(dirname "$0")/../app/shell-driver.sh"
start_shell "$@"
if wait_line "$streams_at" 60; then
  streams=$(pactl list sink-inputs short | grep -c .)
  state=$(pactl list sinks short | awk '$2 == "cabinet_null" { print $NF }')
  if [ "$streams" -ge 1 ] && [ "$state" = RUNNING ]; then
    echo "CABINET-TEST PASS the page's sound plays into the null sink"
  else
    echo "CABINET-TEST FAIL the page's sound plays into the null sink: $streams streams, sink $state"
  fi
fi
end_shell
stop_pulse
exit "$status"
