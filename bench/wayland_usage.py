"""The running saver on headless sway, measured from outside (run by bench/cpu-usage --wayland):
the saver's CPU seconds and sway's, their sum as a per cent of one core, the frames per second
that each output shows (the frame callbacks the compositor sends, counted in a second run with
the protocol traced, so that the trace costs nothing in the first), the saver's wake-ups per
second (all its threads), its peak resident memory and its proportional set size. With
"no-frames" the compositor sends no frame callbacks once the saver runs, as for outputs that
swayidle has powered off (sway 1.7 ignores "dpms off" on headless outputs, so sway is stopped
instead, which the saver sees the same way). sway refuses root, so both run as nobody, from a
folder of their own."""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

from process_figures import cpu_ns, memory, wakeups

NOBODY = 65534


def main(mxq, size, outputs, seconds, settings, no_frames):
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
    saver = os.path.join(os.path.dirname(mxq), "mxq-saver")  # the watcher's saver, installed beside mxq
    if os.path.exists(saver):
        shutil.copy(saver, os.path.join(home, "mxq-saver"))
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
        for _ in range(100):
            ipc = [name for name in os.listdir(runtime) if name.startswith("sway-ipc")]
            if ipc:
                break
            time.sleep(0.1)
        env["SWAYSOCK"] = os.path.join(runtime, ipc[0])
        time.sleep(1)  # the outputs

        saver = subprocess.Popen(nobody + [os.path.join(home, "mxq")], env=env)
        time.sleep(1.5)  # past start-up
        if no_frames:
            sway.send_signal(signal.SIGSTOP)
            time.sleep(1)  # the saver has seen it
        before = (cpu_ns(saver.pid), cpu_ns(sway.pid), wakeups(saver.pid))
        start = time.monotonic()
        time.sleep(seconds)
        elapsed = time.monotonic() - start
        after = (cpu_ns(saver.pid), cpu_ns(sway.pid), wakeups(saver.pid))
        peak_kb, pss_kb = memory(saver.pid)
        if no_frames:
            sway.send_signal(signal.SIGCONT)
        saver.terminate()
        saver.wait()

        # The frames, in a second run with the protocol traced: the frame callbacks that the
        # compositor sends over three seconds once it is up (and the outputs off, where asked),
        # each the word that a frame was shown.
        traced = subprocess.Popen(nobody + [os.path.join(home, "mxq")], env=dict(env, WAYLAND_DEBUG="1"),
                                  stderr=subprocess.PIPE, text=True)
        commits = []

        def read_frames():
            asked = set()  # the frame callbacks out, by id
            for line in traced.stderr:
                if " -> wl_surface@" in line and ".frame(" in line:
                    found = re.search(r"wl_callback@(\d+)", line)
                    if found:
                        asked.add(found.group(1))
                    continue
                found = re.search(r"wl_callback@(\d+)\.done", line)
                if found and found.group(1) in asked:
                    asked.discard(found.group(1))
                    commits.append(time.monotonic())

        reader = threading.Thread(target=read_frames, daemon=True)
        reader.start()
        time.sleep(1.5)
        if no_frames:
            sway.send_signal(signal.SIGSTOP)
            time.sleep(1)
        counted_from = time.monotonic()
        time.sleep(3)
        frames = sum(1 for stamp in list(commits) if stamp >= counted_from)
        if no_frames:
            sway.send_signal(signal.SIGCONT)
        traced.terminate()
        traced.wait()

        mxq_seconds = (after[0] - before[0]) / 1e9
        sway_seconds = (after[1] - before[1]) / 1e9
        print(f"size: {size} x {outputs} outputs on headless sway (pixman){', no frame callbacks' if no_frames else ''},"
              f" {elapsed:.1f} s")
        print(f"mxq CPU seconds: {mxq_seconds:.2f}")
        print(f"sway CPU seconds: {sway_seconds:.2f}")
        print(f"CPU: {100 * (mxq_seconds + sway_seconds) / elapsed:.1f}% of one core")
        print(f"frames per second per output: {frames / 3 / outputs:.1f}")
        print(f"wake-ups per second (all threads): {(after[2] - before[2]) / elapsed:.0f}")
        print(f"peak resident memory: {peak_kb / 1024:.1f} MB")
        print(f"proportional set size: {pss_kb / 1024:.1f} MB")
    finally:
        sway.terminate()
        sway.wait()
        subprocess.run(["rm", "-rf", home])


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4]), sys.argv[5] if len(sys.argv) > 5 else "",
         len(sys.argv) > 6 and sys.argv[6] == "no-frames")
