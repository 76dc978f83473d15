#!/usr/bin/env bash
# scripts/bench-instructions run against a small benchmark program (tests/scripts/benchCases.cpp):
# a case that counts shows its row and the script succeeds; a case that reports an error, a
# case that crashes, a filter that matches nothing and cases that count nothing make it fail
# and say which case it was.
#   usage: benchInstructionsTest.sh SCRIPT BENCH_PROGRAM
# Without valgrind the script cannot run at all: the test then skips (status 77).
set -uo pipefail
script="$1"
program="$2"
command -v valgrind >/dev/null || { echo "valgrind is not installed: skipped"; exit 77; }

failures=0
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# check WHAT EXPECTED_STATUS STDOUT_PATTERN STDERR_PATTERN FILTER (an empty pattern: not looked at)
check() {
  local what="$1" expected="$2" out_pattern="$3" err_pattern="$4" filter="$5" status=0
  "$script" "$program" --benchmark_filter="$filter" >"$work/out" 2>"$work/err" || status=$?
  local ok=1
  if [ "$expected" = 0 ] && [ "$status" != 0 ]; then ok=0; fi
  if [ "$expected" != 0 ] && [ "$status" = 0 ]; then ok=0; fi
  if [ -n "$out_pattern" ]; then grep -qE -- "$out_pattern" "$work/out" || ok=0; fi
  if [ -n "$err_pattern" ]; then grep -qE -- "$err_pattern" "$work/err" || ok=0; fi
  if [ "$ok" = 1 ]; then
    echo "ok: $what"
  else
    echo "FAILED: $what (status $status)"
    echo "--- stdout:"; cat "$work/out"
    echo "--- stderr:"; tail -n 20 "$work/err"
    failures=$((failures + 1))
  fi
}

check "a counted case shows its instructions a fit" 0 \
  '^BM_CountedImport:fits=1000 +[0-9]+ +[0-9]+$' '' '^BM_CountedImport'
check "a case that reports an error is named with its message" 1 \
  '' 'the case BM_ReportsAnError.*: the sample fits are missing' 'BM_CountedImport|BM_ReportsAnError'
check "a case the program crashed in is named" 1 \
  '' 'the case BM_Crashes.* did not finish' 'BM_CountedImport|BM_Crashes'
check "a filter that matches nothing" 1 \
  '' 'no benchmark case matches' '^BM_NoSuchCase$'
check "cases that count nothing" 1 \
  '' 'no case counted an import.*BM_NothingCounted' '^BM_NothingCounted'
# The case that failed is the one named, not the one that ran well before it.
"$script" "$program" --benchmark_filter='BM_CountedImport|BM_Crashes' >/dev/null 2>"$work/err"
if grep -q 'the case BM_CountedImport' "$work/err"; then
  echo "FAILED: the case that ran well is named as failed"
  failures=$((failures + 1))
fi

[ "$failures" = 0 ]
