#!/usr/bin/env bash
# scripts/device.sh without a request, with two, or with --help prints its usage, the four
# requests one line each, and ends with status 2 without building or reaching anything.
#   DeviceScriptUsage.sh <device.sh>
set -u
script=$1
failed=0
check() { # name, where the usage goes (stdout|stderr), arguments...
  local name=$1 stream=$2
  shift 2
  local out err status
  out=$(mktemp) err=$(mktemp)
  HA_BUILD_DIR=/nonexistent bash "$script" "$@" > "$out" 2> "$err"
  status=$?
  local usage=$out other=$err
  [ "$stream" = stderr ] && usage=$err other=$out
  if [ "$status" -ne 2 ]; then
    echo "$name: expected status 2, got $status"
    failed=1
  fi
  for request in plug unplug power-cycle show; do
    if [ "$(grep -cE "^  $request " "$usage")" -ne 1 ]; then
      echo "$name: the usage does not give '$request' on a line of its own:"
      cat "$usage"
      failed=1
    fi
  done
  if [ -s "$other" ]; then
    echo "$name: unexpected output on the other stream:"
    cat "$other"
    failed=1
  fi
  rm -f "$out" "$err"
}
check "no request" stderr
check "two requests" stderr plug show
check "--help" stdout --help
check "-h" stdout -h
exit $failed
