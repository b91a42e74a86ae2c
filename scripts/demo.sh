#!/bin/sh
# One-step demo: rkv answers in the left pane, kvctl dials it in the right.
# Needs the release build (make release) and tmux.
set -e
cd "$(dirname "$0")/.."
BIN=build/release/bin
SESSION=rkv-demo
PORT=${DEMO_PORT:-2323}
[ -x "$BIN/rkv" ] && [ -x "$BIN/kvctl" ] || make release
tmux kill-session -t "$SESSION" 2>/dev/null || true
tmux new-session -d -s "$SESSION" -x 164 -y 27 \
  "$BIN/rkv --modem-listen 127.0.0.1:$PORT"
tmux split-window -h -t "$SESSION"

# Waits (bounded) until the left pane shows a text.
wait_for() {
  i=0
  while [ $i -lt 150 ]; do
    tmux capture-pane -p -t "$SESSION:0.0" | grep -q "$1" && return 0
    sleep 0.2
    i=$((i + 1))
  done
  echo "demo: \"$1\" did not appear" >&2
  return 1
}

wait_for "Press any key to begin"
tmux send-keys -t "$SESSION:0.0" Enter
wait_for "Remote Test Site Menu"
tmux send-keys -t "$SESSION:0.0" a
tmux send-keys -t "$SESSION:0.1" "$BIN/kvctl dial 127.0.0.1:$PORT" Enter
wait_for "Press Enter when modems are connected"
sleep 1
# The modem rings: its online button on the machine menu, then Enter.
tmux send-keys -t "$SESSION:0.0" C-]
sleep 0.5
tmux send-keys -t "$SESSION:0.0" m
sleep 0.5
tmux send-keys -t "$SESSION:0.0" Enter
tmux select-pane -t "$SESSION:0.1"
# DEMO_NO_ATTACH=1 leaves the session running in the background (tests).
[ -n "$DEMO_NO_ATTACH" ] || exec tmux attach -t "$SESSION"
