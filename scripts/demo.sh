#!/bin/sh
# One-step demo: rkv answers in one pane, kvctl dials it in the other.
# Needs the release build (make release) and tmux. The demo runs on a tmux
# server of its own (tmux -L rkv-demo), so it works from inside tmux too and
# never touches the user's sessions.
#
# rkv needs 80x25 (a 26th row shows the modem's lamps), kvctl 80x26. Side by
# side that is 161 columns; a narrower terminal gets the panes stacked, which
# needs 54 rows. A terminal with room for neither is refused before anything
# starts.
#
# DEMO_NO_ATTACH=1 leaves the demo running in the background (tests);
# DEMO_PORT sets the modem's port (default 2323).
set -e
cd "$(dirname "$0")/.."
BIN=build/release/bin
SERVER=rkv-demo
SESSION=rkv-demo
PORT=${DEMO_PORT:-2323}
T="tmux -L $SERVER"

command -v tmux >/dev/null || { echo "demo: needs tmux" >&2; exit 1; }
[ -x "$BIN/rkv" ] && [ -x "$BIN/kvctl" ] || make release

# The size the demo will be shown at: the terminal (or, inside tmux, the
# pane) it is attached from.
if [ -n "$DEMO_NO_ATTACH" ]; then
  COLS=164
  ROWS=27
else
  COLS=$(tput cols 2>/dev/null || echo 0)
  ROWS=$(tput lines 2>/dev/null || echo 0)
fi
# One row goes to tmux's status line.
if [ "$COLS" -ge 161 ] && [ "$ROWS" -ge 27 ]; then
  LAYOUT=side
elif [ "$COLS" -ge 80 ] && [ "$ROWS" -ge 54 ]; then
  LAYOUT=stacked
else
  echo "demo: the terminal is ${COLS}x${ROWS}; it needs 161x27 (side by side) or 80x54 (stacked)" >&2
  exit 1
fi

if $T has-session -t "$SESSION" 2>/dev/null; then
  echo "demo: a demo is already running: tmux -L $SERVER attach (or tmux -L $SERVER kill-server)" >&2
  exit 1
fi

# rkv's own complaint (a port in use, say) is kept for when it ends at once:
# the pane, and with it the server, would be gone.
LOG=$(mktemp "${TMPDIR:-/tmp}/rkv-demo.XXXXXX")
trap 'rm -f "$LOG"' EXIT
$T new-session -d -s "$SESSION" -x "$COLS" -y "$ROWS" \
  "$BIN/rkv --modem-listen 127.0.0.1:$PORT 2>$LOG"
sleep 0.5
if ! $T has-session -t "$SESSION" 2>/dev/null; then
  echo "demo: rkv ended at once (DEMO_PORT chooses another port):" >&2
  cat "$LOG" >&2
  exit 1
fi
if [ "$LAYOUT" = side ]; then
  $T split-window -h -l 80 -t "$SESSION:0.0"
else
  $T split-window -v -l 26 -t "$SESSION:0.0"
fi

# Waits (bounded) until the rkv pane shows a text.
wait_for() {
  i=0
  while [ $i -lt 150 ]; do
    $T capture-pane -p -t "$SESSION:0.0" | grep -q "$1" && return 0
    if ! $T has-session -t "$SESSION" 2>/dev/null; then
      echo "demo: rkv ended before \"$1\" appeared:" >&2
      cat "$LOG" >&2
      return 1
    fi
    sleep 0.2
    i=$((i + 1))
  done
  echo "demo: \"$1\" did not appear" >&2
  $T kill-server 2>/dev/null || true
  return 1
}

wait_for "Press any key to begin"
$T send-keys -t "$SESSION:0.0" Enter
wait_for "Remote Test Site Menu"
$T send-keys -t "$SESSION:0.0" a
$T send-keys -t "$SESSION:0.1" "$BIN/kvctl dial 127.0.0.1:$PORT" Enter
wait_for "Press Enter when modems are connected"
# The modem rings: its online button on the machine menu, then Enter.
wait_for "Modem: RING"
$T send-keys -t "$SESSION:0.0" C-]
sleep 0.5
$T send-keys -t "$SESSION:0.0" m
sleep 0.5
$T send-keys -t "$SESSION:0.0" Enter
$T select-pane -t "$SESSION:0.1"
[ -z "$DEMO_NO_ATTACH" ] || exit 0
# Inside tmux the demo's own server is attached within the current pane.
TMUX= $T attach -t "$SESSION" || true
if $T has-session -t "$SESSION" 2>/dev/null; then
  echo "demo: still running: tmux -L $SERVER attach to go back, tmux -L $SERVER kill-server to end it"
fi
