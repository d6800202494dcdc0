"""The running saver on headless sway, measured from outside (run by bench/cpu-usage --wayland):
the saver's CPU seconds and sway's, their sum as a per cent of one core, the frames per second
that each output shows (the commits that ask for a frame callback, counted in a second run with
the protocol traced, so that the trace costs nothing in the first), and the saver's peak
resident memory. sway refuses root, so both run as nobody, from a folder of their own."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

NOBODY = 65534


def ticks(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def children_of(pid):
    found = subprocess.run(["pgrep", "-P", str(pid)], capture_output=True, text=True).stdout.split()
    return [int(child) for child in found]


def main(mxq, size, outputs, seconds, settings):
    width, height = map(int, size.split("x"))
    home = tempfile.mkdtemp(prefix="mxq-bench-")
    runtime = os.path.join(home, "runtime")
    os.makedirs(runtime, mode=0o700)
    os.makedirs(os.path.join(home, "config"))
    with open(os.path.join(home, "config", "WUBL.INI"), "w") as file:
        file.write("[Options]\n" + "".join(pair + "\n" for pair in settings.split()))
    with open(os.path.join(home, "sway.conf"), "w") as config:
        for n in range(outputs):
            config.write(f"output HEADLESS-{n + 1} mode --custom {width}x{height}@100Hz position {n * width} 0\n")
    shutil.copy(mxq, os.path.join(home, "mxq"))
    subprocess.run(["chown", "-R", f"{NOBODY}:{NOBODY}", home], check=True)
    subprocess.run(["chmod", "-R", "a+rX", home], check=True)
    os.chmod(runtime, 0o700)
    nobody = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", "--"]
    env = {"HOME": home, "XDG_RUNTIME_DIR": runtime, "PATH": os.environ["PATH"],
           "XDG_CONFIG_HOME": os.path.join(home, "config")}
    sway = subprocess.Popen(nobody + ["sway", "-c", os.path.join(home, "sway.conf")],
                            env=dict(env, WLR_BACKENDS="headless", WLR_RENDERER="pixman",
                                     WLR_HEADLESS_OUTPUTS=str(outputs), WLR_LIBINPUT_NO_DEVICES="1"),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(100):
            sockets = [name for name in os.listdir(runtime) if re.fullmatch(r"wayland-\d+", name)]
            if sockets:
                break
            time.sleep(0.1)
        env["WAYLAND_DISPLAY"] = sockets[0]
        time.sleep(1)  # the outputs

        saver = subprocess.Popen(nobody + [os.path.join(home, "mxq")], env=env)
        time.sleep(1.5)  # past start-up
        hz = os.sysconf("SC_CLK_TCK")
        before = (ticks(saver.pid), ticks(sway.pid))
        start = time.monotonic()
        time.sleep(seconds)
        elapsed = time.monotonic() - start
        after = (ticks(saver.pid), ticks(sway.pid))
        with open(f"/proc/{saver.pid}/status") as status:
            peak_kb = int(next(line for line in status if line.startswith("VmHWM:")).split()[1])
        saver.terminate()
        saver.wait()

        traced = subprocess.Popen(nobody + [os.path.join(home, "mxq")], env=dict(env, WAYLAND_DEBUG="1"),
                                  stderr=subprocess.PIPE, text=True)
        # Each traced line starts with its time in milliseconds: the rate comes from those.
        stamps = []
        for line in traced.stderr:
            if " -> wl_surface@" in line and ".frame(" in line:  # one a commit
                stamps.append(float(line[1:line.index("]")]))
            if len(stamps) > 2 and stamps[-1] - stamps[0] > 3000:
                break
        traced.terminate()
        traced.wait()

        mxq_seconds = (after[0] - before[0]) / hz
        sway_seconds = (after[1] - before[1]) / hz
        print(f"size: {size} x {outputs} outputs on headless sway (pixman), {elapsed:.1f} s")
        print(f"mxq CPU seconds: {mxq_seconds:.2f}")
        print(f"sway CPU seconds: {sway_seconds:.2f}")
        print(f"CPU: {100 * (mxq_seconds + sway_seconds) / elapsed:.1f}% of one core")
        rate = (len(stamps) - 1) / ((stamps[-1] - stamps[0]) / 1000) if len(stamps) > 1 else 0
        print(f"frames per second per output: {rate / outputs:.1f}")
        print(f"peak resident memory: {peak_kb / 1024:.1f} MB")
    finally:
        sway.terminate()
        sway.wait()
        subprocess.run(["rm", "-rf", home])


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4]), sys.argv[5] if len(sys.argv) > 5 else "")
