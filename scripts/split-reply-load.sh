#!/usr/bin/env bash
# A reply cut in two because the program was slow to read it: quorvex-cli at
# nice 19 beside one busy loop per processor, reading simulated devices that
# never refuse (always in settings mode, no fault), so every failed session is
# the program's own. Counts the sessions that failed and why.
#   scripts/split-reply-load.sh [SESSIONS] [PORTS]   (default 512 sessions, 8 ports a run)
# Each run reads PORTS devices at once (one session each), SESSIONS / PORTS runs
# in a row. CLI and DEVSIM name the programs (default: build/'s), LOOPS the
# number of busy loops (default: one per processor), CLI_NICE and SIM_NICE the
# priorities of the program and of the simulators (default 19 and, see below, -20).
# Prints one line per run that had a failure and a summary; exits non-zero
# when any session failed.
set -uo pipefail
cd "$(dirname "$0")/.."
sessions="${1:-512}"
ports="${2:-8}"
cli="${CLI:-build/src/cli/quorvex-cli}"
devsim="${DEVSIM:-build/tools/devsim/quorvex-devsim}"
loops="${LOOPS:-$(nproc)}"
runs=$(( (sessions + ports - 1) / ports ))
for program in "$cli" "$devsim"; do
    [ -x "$program" ] || { echo "no $program: build first (./test.sh, or CLI= and DEVSIM=)" >&2; exit 2; }
done

# A runtime folder of its own, so only these devices are listed.
export XDG_RUNTIME_DIR="$(mktemp -d)"
chmod 700 "$XDG_RUNTIME_DIR"
pids=()
cleanup() {
    kill "${pids[@]}" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$XDG_RUNTIME_DIR"
}
trap cleanup EXIT

# A device keeps its own time whatever the PC does: the simulators run ahead
# of the busy loops (nice -20, which needs root), so no gap on the line is
# theirs and every cut reply is the program's. Without root they run at the
# loops' own priority and their stalls count too.
cli_nice="${CLI_NICE:-19}"
sim_nice=0
[ "$(id -u)" -eq 0 ] && sim_nice=-20
sim_nice="${SIM_NICE:-$sim_nice}"
args=()
for n in $(seq "$ports"); do
    nice -n "$sim_nice" "$devsim" --demo --quiet --name "load-$n" >/dev/null &
    pids+=($!)
    args+=(--port "load-$n")
done
for n in $(seq "$ports"); do
    for _ in $(seq 100); do
        [ -L "$XDG_RUNTIME_DIR/quorvex/ports/load-$n" ] && break
        sleep 0.05
    done
done

for _ in $(seq "$loops"); do
    sh -c 'while :; do :; done' &
    pids+=($!)
done

refused=0 unreported=0 other=0 done=0
start=$(date +%s%N)
for run in $(seq "$runs"); do
    err=$(nice -n "$cli_nice" "$cli" read "${args[@]}" 2>&1 >/dev/null)
    # One message per failed port ("quorvex-cli: COM3: ..."), the summary line left out.
    err=$(grep -v -E '^quorvex-cli: [0-9]+ ports: ' <<<"$err")
    r=$(grep -c 'refused settings mode' <<<"$err")
    u=$(grep -c 'did not report its ten parameters' <<<"$err")
    f=$(grep -c '^quorvex-cli: ' <<<"$err")
    o=$((f - r - u))
    refused=$((refused + r)) unreported=$((unreported + u)) other=$((other + o))
    done=$((done + ports - f))
    [ "$f" -gt 0 ] && echo "run $run: $f of $ports failed: $(grep '^quorvex-cli: ' <<<"$err" | sed 's/^quorvex-cli: //' | paste -sd ';' -)"
done
elapsed=$(( ($(date +%s%N) - start) / 1000000000 ))
failed=$((refused + unreported + other))
printf '%d sessions (%d runs of %d ports) in %d s at nice %d beside %d busy loops, simulators at nice %d: %d done, %d failed (%d refused settings mode, %d did not report its ten parameters, %d other)\n' \
    "$((runs * ports))" "$runs" "$ports" "$elapsed" "$cli_nice" "$loops" "$sim_nice" "$done" "$failed" "$refused" "$unreported" "$other"
[ "$failed" -eq 0 ]
