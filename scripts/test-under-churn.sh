#!/usr/bin/env bash
# Runs the whole suite (./test.sh) RUNS times in a row beside a loop that opens
# and closes pseudo-terminals (scripts/pty-churn.py), as on a busy shared
# machine where a freed /dev/pts/N goes to another program at once.
#   scripts/test-under-churn.sh [RUNS] [JOBS]    (default 10 runs at ctest -j 8)
# Prints one line per run and a summary; exits non-zero when any run failed.
# Each run's output is kept in build/churn-runs/run-N.log.
set -uo pipefail
cd "$(dirname "$0")/.."
runs="${1:-10}"
jobs="${2:-8}"
logs=build/churn-runs
mkdir -p "$logs"

python3 scripts/pty-churn.py >"$logs/churn.log" 2>&1 &
churn=$!
trap 'kill "$churn" 2>/dev/null; wait "$churn" 2>/dev/null' EXIT

failed=0
for run in $(seq "$runs"); do
    start=$(date +%s)
    if QUORVEX_CTEST_JOBS="$jobs" ./test.sh >"$logs/run-$run.log" 2>&1; then
        result=passed
    else
        result=FAILED
        failed=$((failed + 1))
    fi
    summary=$(grep -E '^[0-9]+% tests passed' "$logs/run-$run.log" | tail -1)
    echo "run $run: $result in $(($(date +%s) - start)) s (${summary:-no summary})"
    [ "$result" = FAILED ] && grep -E '^\s+[0-9]+ - ' "$logs/run-$run.log" | sed 's/^/    /'
done
kill "$churn" 2>/dev/null
wait "$churn" 2>/dev/null
trap - EXIT
echo "$((runs - failed)) of $runs runs green at ctest -j $jobs; $(cat "$logs/churn.log")"
[ "$failed" -eq 0 ]
