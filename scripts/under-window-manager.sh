#!/usr/bin/env bash
# Runs a command on a private X server of 1280 x 800 (Xvfb, on the first free display number) with a
# real window manager (openbox) framing its windows, and stops both when the command ends, also on
# failure. Several runs go side by side: each has its own display, its own openbox and its own
# folders for their files.
#   scripts/under-window-manager.sh COMMAND [ARGS...]
# EKLO_SCREEN=WxH chooses another screen size. The command's exit status is the script's.
set -euo pipefail
if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGS...]" >&2
  exit 2
fi
screen="${EKLO_SCREEN:-1280x800}"
work="$(mktemp -d /tmp/eklo-wm.XXXXXX)"
xvfb_pid=""
wm_pid=""
stop() {
  if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null || true; wait "$wm_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap stop EXIT
# Both report through pipes opened for reading and writing, so that a read can time out instead of
# blocking on the open when the other side never starts.
mkfifo "$work/display" "$work/ready"
exec 3<>"$work/display" 4<>"$work/ready"
Xvfb -displayfd 5 -screen 0 "${screen}x24" -nolisten tcp -auth "$work/xauth" 5>"$work/display" \
  >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=""
if ! read -r -t 30 -u 3 display || [ -z "$display" ]; then
  echo "Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$display"
# openbox keeps its cache and reads its configuration under these folders: none of the user's.
mkdir -p "$work/config" "$work/cache" "$work/data"
XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data" \
  openbox --sm-disable --startup "sh -c 'echo up > \"$work/ready\"'" >"$work/openbox.log" 2>&1 &
wm_pid=$!
if ! read -r -t 30 -u 4 _; then
  echo "openbox did not start:" >&2
  cat "$work/openbox.log" >&2
  exit 1
fi
exec 3<&- 4<&-
export QT_QPA_PLATFORM=xcb
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
status=0
"$@" || status=$?
exit "$status"
