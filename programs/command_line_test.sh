#!/bin/sh
# rkv's and kvctl's command lines as a user types them: options in either
# place around kvctl's subcommand, and one convention for every error:
# "PROGRAM: message" on stderr and exit status 2.
# Usage: command_line_test.sh RKV KVCTL
rkv=$1
kvctl=$2
failed=0
out=$(mktemp)
trap 'rm -f "$out"' EXIT

# check STATUS TEXT COMMAND...: the command exits with STATUS and its
# stderr holds TEXT (a fixed string).
check() {
  want=$1
  text=$2
  shift 2
  "$@" >/dev/null 2>"$out" </dev/null
  got=$?
  if [ "$got" -ne "$want" ] || { [ -n "$text" ] && ! grep -qF -- "$text" "$out"; }; then
    echo "FAIL: $* exited $got (want $want), stderr:" >&2
    cat "$out" >&2
    echo "  (wanted it to hold: $text)" >&2
    failed=1
  fi
}

check 2 "rkv: The following argument was not expected: --bogus" "$rkv" --bogus
check 2 "rkv: --display: foo not in" "$rkv" --display foo
check 2 "rkv: --profile: 1 required" "$rkv" --profile
check 2 "rkv: " "$rkv" --profile no-such-machine --display headless
check 0 "" "$rkv" --help
check 2 "kvctl: The following argument was not expected: --bogus" "$kvctl" --bogus
check 2 "kvctl: give one of" "$kvctl" --display headless
check 2 "kvctl: target is required" "$kvctl" dial
check 2 "kvctl: --refresh: Value 99 not in range" "$kvctl" --refresh 99 answer
check 0 "" "$kvctl" --help
# A script that does not parse, and one that is not there.
bad=$(mktemp)
printf 'wait\n' > "$bad"
check 2 "rkv: $bad:1: " "$rkv" --display headless --script "$bad"
check 2 "kvctl: $bad:1: " "$kvctl" --display headless --script "$bad" answer --listen 127.0.0.1:0
check 2 "kvctl: cannot open script" "$kvctl" --display headless --script "$bad.none" answer
rm -f "$bad"
# The Controller's own options after the subcommand, as before it: the line
# is tried (nobody answers on an OS-picked port) instead of refused.
check 1 "kvctl: no session within 50 ms: Waiting for a call on port" \
  "$kvctl" answer --listen 127.0.0.1:0 --display headless --timeout 50
check 1 "kvctl: no session within 50 ms: Waiting for a call on port" \
  "$kvctl" --display headless answer --timeout 50 --listen 127.0.0.1:0
check 2 "kvctl: The following argument was not expected: --bogus" \
  "$kvctl" answer --listen 127.0.0.1:0 --display headless --bogus
# Both programs say what their statuses mean.
for p in "$rkv" "$kvctl"; do
  if ! "$p" --help | grep -q "^Exit status: 0 when"; then
    echo "FAIL: $p --help does not give the exit statuses" >&2
    failed=1
  fi
done
exit $failed
