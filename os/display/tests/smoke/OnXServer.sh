#!/usr/bin/env bash
# Runs a command on a virtual X server of its own (Xvfb, one 1280 x 1024 screen at 24 bits)
# that chooses its display number itself (-displayfd): two runs at the same moment never pick
# the same one, as guessing a free number does. The server wants the cookie of an authority
# file of the run's own, which XAUTHORITY names; DISPLAY names the server. It resets when its
# last client leaves. The server ends with the command, also when this script is ended by a
# signal; the exit status is the command's (77, skipped, stays 77).
#   OnXServer.sh <command> [<argument>...]
set -u
readonly kStartSeconds=30
folder=$(mktemp -d) || exit 1
server=
command=

gone() { # pid: ended (one that has not been waited for yet counts)
  local stat
  stat=$(cat "/proc/$1/stat" 2> /dev/null) || return 0
  stat=${stat##*) }
  [ "${stat%% *}" = Z ]
}
stop() { # pid: asked to end, killed when it has not within 10 s, waited for
  [ -n "$1" ] || return 0
  kill "$1" 2> /dev/null
  for _ in $(seq 100); do
    gone "$1" && break
    sleep 0.1
  done
  kill -KILL "$1" 2> /dev/null
  wait "$1" 2> /dev/null
}
finish() { # exit status
  stop "$command"
  stop "$server"
  rm -rf "$folder"
  exit "$1"
}
trap 'finish 129' HUP
trap 'finish 130' INT
trap 'finish 143' TERM

# One cookie for any display number (the number is the server's choice): family "any", no
# address, no number, MIT-MAGIC-COOKIE-1 with 16 random bytes.
auth=$folder/Xauthority
{ printf '\377\377\000\000\000\000\000\022MIT-MAGIC-COOKIE-1\000\020' && head -c 16 /dev/urandom; } > "$auth" ||
  finish 1
mkfifo "$folder/number" || finish 1
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -auth "$auth" 3> "$folder/number" > "$folder/Xvfb.log" 2>&1 &
server=$!
# The number comes once the server takes connections; an end of file when it ended first.
exec 4< "$folder/number"
number=
read -r -t "$kStartSeconds" -u 4 number
exec 4<&-
if [ -z "$number" ]; then
  if gone "$server"; then
    echo "OnXServer.sh: the X server (Xvfb) ended before it took connections: $(tail -n 1 "$folder/Xvfb.log")"
  else
    echo "OnXServer.sh: the X server (Xvfb) did not take connections within $kStartSeconds s"
  fi
  finish 1
fi

# Started apart so that a signal to this script ends it at once; with SIGINT and SIGQUIT as
# they come, not ignored as for a command started so.
(
  trap - INT QUIT
  DISPLAY=:$number XAUTHORITY=$auth exec "$@"
) &
command=$!
wait "$command"
status=$?
command=
finish "$status"
