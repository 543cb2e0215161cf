#!/usr/bin/env python3
"""Opens and closes pseudo-terminals in a loop, as a busy machine does.

The kernel hands a freed /dev/pts/N to the next process that asks for a
terminal; beside this loop, any test that keeps using a terminal path after
its terminal was freed meets a stranger's terminal within milliseconds.

    scripts/pty-churn.py [SECONDS]     (no argument: until interrupted)

Each round takes a few terminals (the lowest free numbers), holds them for a
moment and frees them again; it prints how many it made when it ends.
"""
import os
import signal
import sys
import time

HELD_PER_ROUND = 4
HOLD_SECONDS = 0.002


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else None
    end = time.monotonic() + seconds if seconds is not None else None
    made = 0
    stop = False

    def on_signal(*_):
        nonlocal stop
        stop = True

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    while not stop and (end is None or time.monotonic() < end):
        held = []
        for _ in range(HELD_PER_ROUND):
            try:
                held.append(os.openpty())
            except OSError:
                break
        made += len(held)
        time.sleep(HOLD_SECONDS)
        for device_end, terminal_end in held:
            os.close(terminal_end)
            os.close(device_end)
    print(f"pty-churn: {made} pseudo-terminals opened and closed", flush=True)


if __name__ == "__main__":
    main()
