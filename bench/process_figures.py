"""What a running process costs, read from /proc: CPU ticks, wake-ups of all its threads (the
context switches that each thread's status counts), peak resident memory and proportional set
size. Used by bench/cpu-usage and bench/wayland_usage.py:
    process_figures.py snapshot PID     prints "TICKS WAKEUPS"
    process_figures.py memory PID       prints "PEAK_KB PSS_KB"
"""

import os
import sys


def ticks(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def wakeups(pid):
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as status:
                for line in status:
                    if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                        total += int(line.split()[1])
        except OSError:
            pass  # a thread that ended meanwhile
    return total


def memory(pid):
    with open(f"/proc/{pid}/status") as status:
        peak = int(next(line for line in status if line.startswith("VmHWM:")).split()[1])
    with open(f"/proc/{pid}/smaps_rollup") as rollup:
        pss = int(next(line for line in rollup if line.startswith("Pss:")).split()[1])
    return peak, pss


if __name__ == "__main__":
    what, pid = sys.argv[1], int(sys.argv[2])
    if what == "snapshot":
        print(ticks(pid), wakeups(pid))
    else:
        print(*memory(pid))
