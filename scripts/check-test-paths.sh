#!/usr/bin/env bash
# Two checkouts run their tests on one machine at the same moment: every test keeps its files
# in a folder of its own (os/tests/TestFolder.h; mktemp -d in a script) and has its X server
# choose its display number (Xvfb -displayfd). Names each file and line of the tests, their
# scripts, the benchmarks, the fuzz targets and the scripts that writes a fixed path instead.
#   bash scripts/check-test-paths.sh   (status 1 when it names one)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

mapfile -t files < <(find . -path ./build -prune -o -type f \
  \( -path '*/tests/*' -o -path './fuzz/*' -o -path './bench/*' -o -path './scripts/*' -o -path './cmake/*' \
     -o -name CMakeLists.txt \) \( -name '*.cpp' -o -name '*.h' -o -name '*.sh' -o -name '*.cmake' \
     -o -name CMakeLists.txt \) -print | sort)
status=0
# pattern, what is wrong, the files it looks at and those it leaves (regular expressions on
# the path); a line that matches $exempt is left too
check() {
  local pattern=$1 why=$2 only=$3 spared=$4 hit
  while IFS= read -r hit; do
    echo "${hit%%:*}:$(cut -d: -f2 <<< "$hit"): $why"
    status=1
  done < <(for f in "${files[@]}"; do
             [[ $f =~ $only && ! $f =~ $spared ]] && grep -HnE -- "$pattern" "$f"
           done | grep -vE "$exempt")
}
# The X server's own places (a display number's socket and lock) and the program's own
# fallback for the user's sockets are not a test's choice.
exempt='/tmp/\.X|/tmp/ha-instance-'
check 'TempDir\(\)' "the shared temporary folder itself: take a TestFolder (os/tests/TestFolder.h)" . \
      '^\./os/tests/TestFolder\.h$'
check '/tmp/' "a fixed path below /tmp: take a TestFolder, or mktemp -d in a script" . '^\./scripts/check-test-paths\.sh$'
exempt='XXXXXX'
check 'temp_directory_path\(\)\)? */ *"' "a fixed name below the temporary folder: take a TestFolder" . '^$'
# Where X servers are started for tests and scripts; comments aside.
exempt='^[^:]*:[0-9]+: *#'
check 'xvfb-run|Xvfb +:[0-9]' "an X server whose display number it did not choose itself (os/display/tests/smoke/OnXServer.sh)" \
      '(\.sh|\.cmake|CMakeLists\.txt)$' '^\./scripts/check-test-paths\.sh$'
exit $status
