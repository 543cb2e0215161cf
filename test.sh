#!/usr/bin/env bash
# Builds the tool, the simulator and the tests, and runs the whole suite.
#   ./test.sh              the suite in a normal build (build/)
#   ./test.sh --sanitize   the suite built with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/)
#   ./test.sh --tsan       the serial port, framing, command (in the window and windowless), fault and session tests, and
#                          quorvex-cli's parallel sessions, under ThreadSanitizer (build-tsan/)
#   ./test.sh --long       the load and noise tests in their long forms, figures printed (build/):
#                          a 200-cycle soak, 60 s of noise, 1,000 back-to-back replies
# QUORVEX_CTEST_JOBS=N runs N tests at a time (default 4). Every configure turns
# testing on, and a run that finds no test fails, so a build folder whose cache
# says otherwise cannot pass for a green run.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/ensure-deps.sh

dir=build
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
jobs="${QUORVEX_CTEST_JOBS:-4}"
only=()
case "${1:-}" in
--sanitize)
    dir=build-asan
    flags=(-DCMAKE_BUILD_TYPE=Debug -DQUORVEX_SANITIZE=ON)
    export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:strict_string_checks=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    ;;
--tsan)
    dir=build-tsan
    flags=(-DCMAKE_BUILD_TYPE=Debug -DQUORVEX_TSAN=ON)
    # die_after_fork=0: the quorvex-cli test starts the program (built with the
    # sanitizer too) from a process that already runs the devices' threads.
    export TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp:halt_on_error=1:second_deadlock_stack=1:die_after_fork=0"
    # Not the reused-terminal test: it starts the simulator program, and
    # ThreadSanitizer cannot follow a fork of a threaded process.
    only=(-R 'framing|operator_commands|window_views|fault|device_session|cli_devices|serial_port' -E 'reused_terminal')
    ;;
--long)
    export QUORVEX_SOAK_CYCLES=200 QUORVEX_NOISE_SECONDS=60 QUORVEX_BACK_TO_BACK_FRAMES=1000
    only=(-R 'soak|noise|back_to_back' -V)
    ;;
esac
# What building needs, and the desktop tests' X server, window manager and tools.
ensure_deps "${quorvex_test_packages[@]}"
cmake -S . -B "$dir" "${flags[@]}" -DBUILD_TESTING=ON >/dev/null
cmake --build "$dir" -j "$(nproc)"
ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs" "${only[@]}"
