#!/usr/bin/env bash
# Usage: own_display.sh <command> [arguments...]
# Runs the command on an X display of its own: a private virtual server that
# only this user's clients with its cookie may use. Tests that send keys and
# pointer moves through the window system reach only their own windows there,
# so they can run alongside other tests instead of alone.
set -uo pipefail

dir="$(mktemp -d "${TMPDIR:-/tmp}/sv-display.XXXXXX")" || exit 1
server=""
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

export XAUTHORITY="$dir/auth"
mkfifo "$dir/ready"
# The server takes its number's lock file exclusively: a number in use makes
# it exit, and the next one is tried. It writes its number to the pipe once
# it accepts clients; a server that exits closes the pipe unwritten.
first=$(( 200 + $$ % 300 ))
for (( n = first; n < first + 200; ++n )); do
  [ -e "/tmp/.X$n-lock" ] && continue
  : >"$XAUTHORITY"
  xauth -q add ":$n" . "$(mcookie)" || exit 1
  Xvfb ":$n" -auth "$XAUTHORITY" -nolisten tcp -screen 0 1280x1024x24 -displayfd 3 \
    3>"$dir/ready" >"$dir/server.log" 2>&1 &
  server=$!
  number=""
  read -r number <"$dir/ready"
  if [ "$number" = "$n" ]; then
    export DISPLAY=":$n"
    "$@"
    exit $?
  fi
  wait "$server" 2>/dev/null
  server=""
done
echo "own_display.sh: no X display could be started:" >&2
cat "$dir/server.log" >&2
exit 1
