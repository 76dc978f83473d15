#!/usr/bin/env bash
# scripts/bench-instructions run against a small benchmark program (tests/scripts/benchCases.cpp):
# cases that count show their rows and the script succeeds, whether the benchmark reports each
# run or aggregates only, and whether or not a case reports a count of its own (what callgrind
# dumped is what counts); a case that reports an error, a case that crashes, a filter that
# matches nothing and a case that counts nothing (alone or beside cases that count) make it
# fail and say which case it was, never naming a case that counted. With ALTRIX_BENCH_OUT at a
# folder an earlier run wrote into, a run shows and judges only its own files.
#   usage: benchInstructionsTest.sh SCRIPT BENCH_PROGRAM
# Without valgrind the script cannot run at all: the test then skips (status 77).
set -uo pipefail
script="$1"
program="$2"
command -v valgrind >/dev/null || { echo "valgrind is not installed: skipped"; exit 77; }

failures=0
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# check WHAT EXPECTED_STATUS STDOUT_PATTERN STDERR_PATTERN ARGUMENT... (an empty pattern: not
# looked at). A case that counted is never named on standard error.
check() {
  local what="$1" expected="$2" out_pattern="$3" err_pattern="$4" status=0
  shift 4
  "$script" "$program" "$@" >"$work/out" 2>"$work/err" || status=$?
  local ok=1
  if [ "$expected" = 0 ] && [ "$status" != 0 ]; then ok=0; fi
  if [ "$expected" != 0 ] && [ "$status" = 0 ]; then ok=0; fi
  if [ -n "$out_pattern" ]; then grep -qE -- "$out_pattern" "$work/out" || ok=0; fi
  if [ -n "$err_pattern" ]; then grep -qE -- "$err_pattern" "$work/err" || ok=0; fi
  if grep -qE -- '^bench-instructions: the case BM_Counted' "$work/err"; then ok=0; fi
  if [ "$ok" = 1 ]; then
    echo "ok: $what"
  else
    echo "FAILED: $what (status $status)"
    echo "--- stdout:"; cat "$work/out"
    echo "--- stderr:"; tail -n 20 "$work/err"
    failures=$((failures + 1))
  fi
}

aggregates=(--benchmark_repetitions=2 --benchmark_report_aggregates_only=true)
check "a counted case shows its instructions a fit" 0 \
  '^BM_CountedImport:fits=1000 +[0-9]+ +[0-9]+$' '' --benchmark_filter='^BM_CountedImport'
check "two counted cases, one under a label of its own" 0 \
  '^Other/small:fits=500 +[0-9]+ +[0-9]+$' '' --benchmark_filter='BM_CountedImport|BM_CountedOther'
check "counted cases reported as aggregates only" 0 \
  '^Other/small:fits=500 +4 +[0-9]+ +[0-9]+$' '' --benchmark_filter='BM_CountedImport|BM_CountedOther' \
  "${aggregates[@]}"
check "counted cases, aggregates only asked of one repetition" 0 \
  '^BM_CountedImport:fits=1000 +[0-9]+ +[0-9]+$' '' --benchmark_filter='BM_CountedImport|BM_CountedOther' \
  --benchmark_report_aggregates_only=true
check "a case that reports an error is named with its message" 1 \
  '' 'the case BM_ReportsAnError.*: the sample fits are missing' --benchmark_filter='BM_CountedImport|BM_ReportsAnError'
check "a case that reports an error, aggregates only" 1 \
  '' 'the case BM_ReportsAnError' --benchmark_filter='BM_CountedImport|BM_ReportsAnError' "${aggregates[@]}"
check "a case the program crashed in is named" 1 \
  '' 'the case BM_Crashes.* did not finish' --benchmark_filter='BM_CountedImport|BM_Crashes'
check "a filter that matches nothing" 1 \
  '' 'no benchmark case matches' --benchmark_filter='^BM_NoSuchCase$'
check "cases that count nothing" 1 \
  '' 'the case BM_NothingCounted.* counted no instructions' --benchmark_filter='^BM_NothingCounted'
check "a case that counts nothing beside one that counts" 1 \
  '' 'the case BM_NothingCounted.* counted no instructions' --benchmark_filter='BM_CountedImport|BM_NothingCounted'
check "a case that counts nothing beside one that counts, aggregates only" 1 \
  '' 'the case BM_NothingCounted.* counted no instructions' \
  --benchmark_filter='BM_CountedImport|BM_NothingCounted' "${aggregates[@]}"
check "a case that reports its count but made no span" 1 \
  '' 'the case BM_NoSpan.* counted no instructions' --benchmark_filter='BM_CountedOther|BM_NoSpan'

check "a case that counts but reports no count of its own" 0 \
  '^Unreported:fits=250 +[0-9]+ +[0-9]+$' '' --benchmark_filter='^BM_CountedUnreported'

# Runs one after the other into the same kept folder.
export ALTRIX_BENCH_OUT="$work/kept"
check "a first run into the kept folder" 0 \
  '^BM_CountedImport:fits=1000 +[0-9]+ +[0-9]+$' 'callgrind files of this run are in' --benchmark_filter='^BM_CountedImport'
first="$(sed -n 's/^bench-instructions: the callgrind files of this run are in //p' "$work/err")"
check "a second run into the kept folder" 0 \
  '^Other/small:fits=500 +[0-9]+ +[0-9]+$' '' --benchmark_filter='^BM_CountedOther'
second="$(sed -n 's/^bench-instructions: the callgrind files of this run are in //p' "$work/err")"
if grep -qE -- 'BM_CountedImport' "$work/out"; then
  echo "FAILED: the second run into the kept folder shows the first run's spans"
  cat "$work/out"
  failures=$((failures + 1))
fi
for run in "$first" "$second"; do
  if [ -z "$run" ] || [ "${run#"$ALTRIX_BENCH_OUT"/}" = "$run" ] || ! grep -qs '^desc: Trigger: Client Request: ' "$run"/*/callgrind.out.*; then
    echo "FAILED: the run's callgrind files are not kept in a folder of its own in $ALTRIX_BENCH_OUT: '$run'"
    failures=$((failures + 1))
  fi
done
if [ "$first" = "$second" ]; then
  echo "FAILED: two runs wrote into the same folder $first"
  failures=$((failures + 1))
fi
check "a case that counts nothing after runs that counted into the kept folder" 1 \
  '' 'the case BM_NothingCounted.* counted no instructions' --benchmark_filter='^BM_NothingCounted'
unset ALTRIX_BENCH_OUT

[ "$failures" = 0 ]
