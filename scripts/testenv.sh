# Sourced by scripts/test and scripts/with-testenv: a private test environment that touches nothing of the
# user's own session. It starts
#   - an Xvfb display with two RandR monitors side by side (1920x1080 each),
#   - a private D-Bus session bus,
#   - a private sound server with null sinks ("zv_speakers", "zv_mic_feed") and a microphone
#     ("zv_mic", fed by whatever is played into zv_mic_feed),
#   - the desktop that ZV_DESKTOP names on that display:
#       bare                 nothing but the X server (the default),
#       openbox              the openbox window manager and a tray host (trayer) along the ZV_TRAY_EDGE
#                            (top, bottom, left or right; bottom by default) of the first monitor,
#       openbox-composited   the same with the xcompmgr compositing manager,
# all under a private HOME and XDG_RUNTIME_DIR, and exports the variables that point programs at them.
# zv_env_stop ends every daemon it started and removes the folders.
#
# ZV_SOUND_SERVER picks the sound server: "pulseaudio" (the default) or "pipewire" (pipewire with
# wireplumber and pipewire-pulse, which serves the same protocol, as Debian's desktops run it). Either is
# reached through PULSE_SERVER. Tests that must take the server away and bring it back call
# zv_sound_restart (after sourcing $ZV_TESTENV_SCRIPT); the devices above are made again.

ZV_TESTENV_SCRIPT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/testenv.sh

# The test devices, as sound-server commands (a PulseAudio script; pactl takes the same lines).
zv_sound_devices() {
  cat <<PA
load-module module-null-sink sink_name=zv_speakers sink_properties=device.description=Test_Speakers rate=48000
load-module module-null-sink sink_name=zv_mic_feed sink_properties=device.description=Test_Microphone_Feed rate=48000
load-module module-remap-source source_name=zv_mic master=zv_mic_feed.monitor source_properties=device.description=Test_Microphone
set-default-sink zv_speakers
set-default-source zv_mic
PA
}

zv_sound_wait() {
  local i
  for i in $(seq 1 200); do pactl info >/dev/null 2>&1 && return 0; sleep 0.05; done
  return 1
}

# Starts the chosen sound server with the test devices; its processes go to $ZV_ENV_DIR/sound.pids.
zv_sound_start() {
  local i
  : >"$ZV_ENV_DIR/sound.pids"
  case "${ZV_SOUND_SERVER:-pulseaudio}" in
    pipewire)
      # No hardware: the private server must not open the machine's sound cards, cameras or Bluetooth.
      mkdir -p "$XDG_CONFIG_HOME/wireplumber/main.lua.d" "$XDG_CONFIG_HOME/wireplumber/bluetooth.lua.d"
      cat >"$XDG_CONFIG_HOME/wireplumber/main.lua.d/51-zv-no-hardware.lua" <<LUA
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
LUA
      echo 'bluez_monitor.enabled = false' >"$XDG_CONFIG_HOME/wireplumber/bluetooth.lua.d/51-zv-no-hardware.lua"
      local d
      for d in pipewire wireplumber pipewire-pulse; do
        "$d" </dev/null >>"$ZV_ENV_DIR/pipewire.log" 2>&1 &
        echo $! >>"$ZV_ENV_DIR/sound.pids"
        [ "$d" = pipewire ] && for i in $(seq 1 100); do [ -e "$XDG_RUNTIME_DIR/pipewire-0" ] && break; sleep 0.05; done
      done
      if zv_sound_wait; then
        local line tries
        while read -r line; do
          # The session manager takes default choices only once it has seen the devices: try again.
          for tries in $(seq 1 40); do
            # shellcheck disable=SC2086
            pactl $line >/dev/null 2>&1 && break
            sleep 0.05
          done
          [ "$tries" -lt 40 ] || echo "testenv: pactl $line failed" >&2
        done < <(zv_sound_devices)
      fi
      ;;
    *)
      {
        echo "load-module module-native-protocol-unix auth-anonymous=1 socket=$PULSE_RUNTIME_PATH/native"
        zv_sound_devices
      } >"$ZV_ENV_DIR/pulse.pa"
      pulseaudio -n -F "$ZV_ENV_DIR/pulse.pa" --daemonize=no --exit-idle-time=-1 --disallow-exit=no \
        --use-pid-file=no --log-target=file:"$ZV_ENV_DIR/pulse.log" --system=no </dev/null >/dev/null 2>&1 &
      echo $! >>"$ZV_ENV_DIR/sound.pids"
      zv_sound_wait
      ;;
  esac
  if ! pactl info >/dev/null 2>&1 || ! pactl list short sinks 2>/dev/null | grep -q zv_speakers; then
    echo "testenv: the sound server (${ZV_SOUND_SERVER:-pulseaudio}) did not start; its log:" >&2
    tail -20 "$ZV_ENV_DIR"/pulse.log "$ZV_ENV_DIR"/pipewire.log 2>/dev/null >&2
    return 1
  fi
  # PipeWire reports a new default a moment after the call: wait until the test devices are the defaults.
  for i in $(seq 1 100); do
    pactl info 2>/dev/null | grep -q '^Default Sink: zv_speakers$' && break
    sleep 0.05
  done
  return 0
}

# Ends the sound server's processes (each one started by zv_sound_start).
zv_sound_stop() {
  local p pids i
  pids=$(cat "$ZV_ENV_DIR/sound.pids" 2>/dev/null)
  for p in $pids; do kill "$p" 2>/dev/null || true; done
  for p in $pids; do
    for i in $(seq 1 40); do kill -0 "$p" 2>/dev/null || break; sleep 0.05; done
    kill -9 "$p" 2>/dev/null || true
  done
  : >"$ZV_ENV_DIR/sound.pids"
  return 0
}

# What a user meets when the sound server restarts: everything loaded into it is gone, the test devices
# come back as the server's own configuration.
zv_sound_restart() {
  zv_sound_stop
  zv_sound_start
}

zv_env_start() {
  ZV_ENV_DIR=$(mktemp -d /tmp/zorvane-env.XXXXXX)
  export ZV_ENV_DIR
  mkdir -p "$ZV_ENV_DIR/home" "$ZV_ENV_DIR/runtime" "$ZV_ENV_DIR/pulse"
  chmod 700 "$ZV_ENV_DIR/runtime"
  export HOME="$ZV_ENV_DIR/home"
  export XDG_RUNTIME_DIR="$ZV_ENV_DIR/runtime"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
  ZV_ENV_PIDS=()

  # X display: find a free number.
  local n=90
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 3840x1080x24 -nolisten tcp -noreset +extension RANDR +extension COMPOSITE \
    >"$ZV_ENV_DIR/xvfb.log" 2>&1 &
  ZV_ENV_PIDS+=($!)
  export DISPLAY=":$n"
  local i
  for i in $(seq 1 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.05; done
  # Two monitors on the one screen, as RandR 1.5 monitors (what Qt and our capture layer read).
  xrandr --setmonitor ZV-1 1920/508x1080/286+0+0 screen >/dev/null 2>&1 || true
  xrandr --setmonitor ZV-2 1920/508x1080/286+1920+0 none >/dev/null 2>&1 || true
  zv_desktop_start || return 1

  # D-Bus session bus.
  local bus
  bus=$(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 \
        --address="unix:path=$XDG_RUNTIME_DIR/bus" 2>"$ZV_ENV_DIR/dbus.log")
  export DBUS_SESSION_BUS_ADDRESS=$(echo "$bus" | sed -n 1p)
  ZV_ENV_PIDS+=($(echo "$bus" | sed -n 2p))

  # The mirroring receiver of a program under test listens on a free port of the loopback interface only,
  # and no program reaches the machine's own system bus (and through it an Avahi daemon that would
  # advertise on the real network): the system bus of the environment is a socket nobody serves.
  export ZV_RECEIVER_ADDRESS=127.0.0.1:0
  export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$ZV_ENV_DIR/no-system-bus"

  # Sound server (it too stays off the system bus).
  export PULSE_RUNTIME_PATH="$XDG_RUNTIME_DIR/pulse" PULSE_STATE_PATH="$ZV_ENV_DIR/pulse"
  export PULSE_SERVER="unix:$PULSE_RUNTIME_PATH/native"
  export ZV_SOUND_SERVER="${ZV_SOUND_SERVER:-pulseaudio}" ZV_TESTENV_SCRIPT
  mkdir -p "$PULSE_RUNTIME_PATH"
  zv_sound_start || return 1
  export ZV_TESTENV=1
}

# The window manager, the tray host and the compositing manager of ZV_DESKTOP, each waited for until
# it has taken the display (its EWMH check window, its tray window, its start).
zv_desktop_start() {
  export ZV_DESKTOP=${ZV_DESKTOP:-bare} ZV_TRAY_EDGE=${ZV_TRAY_EDGE:-bottom}
  local i
  case "$ZV_DESKTOP" in
    bare) return 0 ;;
    openbox|openbox-composited) ;;
    *) echo "testenv: unknown ZV_DESKTOP '$ZV_DESKTOP' (bare, openbox, openbox-composited)" >&2; return 1 ;;
  esac
  # A desktop has a background of its own (no test colour is this one, and a black picture shows).
  xsetroot -solid '#3A4A5C' >/dev/null 2>&1 || true
  openbox --sm-disable >"$ZV_ENV_DIR/openbox.log" 2>&1 &
  ZV_ENV_PIDS+=($!)
  for i in $(seq 1 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.05; done
  zv_tray_start "$ZV_TRAY_EDGE"
  ZV_ENV_PIDS+=("$ZV_TRAY_PID")
  if [ "$ZV_DESKTOP" = openbox-composited ]; then
    xcompmgr >"$ZV_ENV_DIR/xcompmgr.log" 2>&1 &
    ZV_ENV_PIDS+=($!)
    # It takes the compositing selection as it starts; tests that depend on it wait for the selection.
    sleep 0.3
    kill -0 "${ZV_ENV_PIDS[-1]}" 2>/dev/null || { echo "testenv: xcompmgr did not start" >&2; return 1; }
  fi
  return 0
}

# A tray host along one edge of the first monitor; sets ZV_TRAY_PID. Tests that move the tray to
# another edge stop that one and start their own.
zv_tray_start() {
  local i
  trayer --edge "$1" --align right --widthtype request --height 28 --SetDockType true --SetPartialStrut true \
    --transparent false --tint 0x333333 --monitor 0 >"$ZV_ENV_DIR/trayer.log" 2>&1 &
  export ZV_TRAY_PID=$!
  for i in $(seq 1 100); do xwininfo -root -children 2>/dev/null | grep -q '"panel"' && break; sleep 0.05; done
}

zv_env_stop() {
  # Runs from EXIT traps, also under `set -e`: every step may fail (a daemon already gone) without
  # changing the caller's exit status.
  local p
  [ -n "${ZV_ENV_DIR:-}" ] && zv_sound_stop
  for p in "${ZV_ENV_PIDS[@]:-}"; do [ -n "$p" ] && kill "$p" 2>/dev/null || true; done
  sleep 0.2
  for p in "${ZV_ENV_PIDS[@]:-}"; do [ -n "$p" ] && kill -9 "$p" 2>/dev/null || true; done
  for p in "${ZV_ENV_PIDS[@]:-}"; do [ -n "$p" ] && wait "$p" 2>/dev/null || true; done
  if [ -n "${ZV_ENV_DIR:-}" ]; then rm -rf "$ZV_ENV_DIR" || true; fi
  ZV_ENV_PIDS=()
  return 0
}
