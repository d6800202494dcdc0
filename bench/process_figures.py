"""What a running process costs, read from /proc: CPU time in nanoseconds (the scheduler's own
count for each thread, not the 10 ms ticks of /proc/PID/stat), wake-ups of all its threads (the
context switches that each thread's status counts), peak resident memory and proportional set
size. Used by bench/cpu-usage, bench/raise-war and bench/wayland_usage.py:
    process_figures.py snapshot PID     prints "CPU_NS WAKEUPS"
    process_figures.py memory PID       prints "PEAK_KB PSS_KB"
"""

import os
import sys


def cpu_ns(pid):
    """The CPU time of the process's living threads, in nanoseconds."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as schedstat:
                total += int(schedstat.read().split()[0])
        except OSError:
            pass  # a thread that ended meanwhile
    return total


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
        print(cpu_ns(pid), wakeups(pid))
    else:
        print(*memory(pid))
