#!/usr/bin/env bash
# scripts/build on a build folder configured before keeps the configuration it was made with: the
# test set, the benchmarks and the debug information stay unless the environment names them, so
# that `scripts/run` after `scripts/test` adds no test program that was never built (ctest would
# list it as failed, "<program>_NOT_BUILT"). A variable given still wins, and a new folder gets
# the defaults. Each build only configures (the target rebuild_cache compiles nothing).
#   usage: buildKeepsConfigurationTest.sh ROOT
set -uo pipefail
root="$1"
command -v ninja >/dev/null || { echo "ninja is not installed: skipped"; exit 77; }

failures=0
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The value of a cache entry of a build folder.
cached() { sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"; }
# The tests ctest lists in a build folder, one a line.
listed() { ctest --test-dir "$1" -N | sed -n 's/^ *Test *#[0-9]*: //p' | sort; }
# scripts/build of one target that compiles nothing, the three variables unset but those given.
build() {
  local folder="$1"
  shift
  env -u ALTRIX_TEST_SET -u ALTRIX_BENCH -u ALTRIX_DEBUG_INFO BUILD_DIR="$folder" "$@" \
    "$root/scripts/build" rebuild_cache >"$work/out" 2>&1 || { cat "$work/out"; return 1; }
}
expect() {
  local what="$1" expected="$2" actual="$3"
  if [ "$expected" = "$actual" ]; then
    echo "ok: $what"
  else
    echo "FAILED: $what: expected [$expected], got [$actual]"
    failures=$((failures + 1))
  fi
}

# As scripts/test leaves it: the plain half of the tests, no benchmarks.
plain="$work/plain"
cmake -S "$root" -B "$plain" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DALTRIX_DEBUG_INFO=full \
  -DALTRIX_TEST_SET=plain -DALTRIX_BENCH=OFF >/dev/null || { echo "FAILED: the first configure"; exit 1; }
before="$(listed "$plain")"
[ -n "$before" ] || { echo "FAILED: ctest lists no test in the configured folder"; exit 1; }
build "$plain" || { echo "FAILED: scripts/build"; exit 1; }
expect "the test set is kept" plain "$(cached "$plain" ALTRIX_TEST_SET)"
expect "the benchmarks stay out" OFF "$(cached "$plain" ALTRIX_BENCH)"
expect "the debug information is kept" full "$(cached "$plain" ALTRIX_DEBUG_INFO)"
expect "ctest lists the same tests" "$before" "$(listed "$plain")"

# A variable given wins over what the folder holds.
build "$plain" ALTRIX_TEST_SET=sanitized || { echo "FAILED: scripts/build with ALTRIX_TEST_SET"; exit 1; }
expect "a test set given is taken" sanitized "$(cached "$plain" ALTRIX_TEST_SET)"
expect "the benchmarks still stay out" OFF "$(cached "$plain" ALTRIX_BENCH)"

# A new folder gets the defaults.
fresh="$work/fresh"
build "$fresh" || { echo "FAILED: scripts/build of a new folder"; exit 1; }
expect "a new folder has every test program" all "$(cached "$fresh" ALTRIX_TEST_SET)"
expect "a new folder has the benchmarks" ON "$(cached "$fresh" ALTRIX_BENCH)"
expect "a new folder has line tables" lines "$(cached "$fresh" ALTRIX_DEBUG_INFO)"

[ "$failures" = 0 ]
