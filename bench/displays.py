#!/usr/bin/env python3
"""What the displays cost while the bundled demonstration spins in real time, for one build or two
side by side (interleaved: A B A B ...): the processor share of the whole process (every thread),
its wake-ups a second (context switches it asked for), for the window the X server's share over
the same seconds (Xvfb draws what the window puts), and in a pty the spread of the intervals
between pictures against the flip's 28.54 ms. Medians of the rounds with their range.

displays.py [--rounds N] [--seconds S] [--only window,blocks,...] BINARY [BINARY_B]
"""
import argparse, os, pty, re, select, shutil, signal, statistics, subprocess, sys, tempfile, time

SETTLE = 7.0          # seconds: the opening sequence has played, the object spins
FLIP_MS = 1000.0 * 2 * 800 * 449 / 25175000  # two frames of 70.086 Hz: 28.536 ms
TICK = os.sysconf("SC_CLK_TCK")
TARGETS = {"window": ("window 960x720 under Xvfb", 1.3, 40), "blocks": ("terminal blocks 80x24", 1.5, 40),
           "kitty": ("terminal kitty 80x24", 2.5, 40), "sixel": ("terminal sixel 80x24", 6.0, 40)}


def cpu_seconds(pid):
    """Processor time of every thread, to the nanosecond (the scheduler's own count); the clock
    ticks of /proc/PID/stat (10 ms) where the kernel keeps no scheduler statistics."""
    total, seen = 0, False
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
                seen = True
        except (OSError, ValueError, IndexError):
            pass
    if seen:
        return total / 1e9
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK  # utime + stime of every thread


def wakeups(pid):
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as f:
                total += int(re.search(r"^voluntary_ctxt_switches:\s+(\d+)", f.read(), re.M).group(1))
        except (OSError, AttributeError):
            pass
    return total


def assets_dir(binary):
    d = tempfile.mkdtemp(prefix="vgaspin-bench-")
    root = os.path.dirname(os.path.abspath(__file__)) + "/../assets"
    for name in ("object.res", "intro.res", "exit.res"):
        shutil.copy(os.path.join(root, name), d)
    return d


def sample(pid, seconds, server_pid):
    """The process's share and wake-ups, and the X server's share over the same time: what the
    window hands the server to draw is work too, done there."""
    s0, c0, w0, t0 = cpu_seconds(server_pid), cpu_seconds(pid), wakeups(pid), time.monotonic()
    time.sleep(seconds)
    s1, c1, w1, t1 = cpu_seconds(server_pid), cpu_seconds(pid), wakeups(pid), time.monotonic()
    return 100.0 * (c1 - c0) / (t1 - t0), (w1 - w0) / (t1 - t0), 100.0 * (s1 - s0) / (t1 - t0)


def run_window(binary, seconds, display, server_pid):
    d = assets_dir(binary)
    env = dict(os.environ, DISPLAY=display, VGASPIN_DISPLAY="window", SDL_VIDEO_WINDOW_POS="0,0")
    p = subprocess.Popen([binary, d], env=env, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=d)
    try:
        time.sleep(SETTLE)
        cpu, wake, server = sample(p.pid, seconds, server_pid)
        return cpu, wake, None, server
    finally:
        p.send_signal(signal.SIGTERM)
        p.wait()
        shutil.rmtree(d, ignore_errors=True)


def run_terminal(binary, seconds, drawing):
    """In a pty of 80x24 whose other end this script reads, timing the bursts of output."""
    d = assets_dir(binary)
    env = dict(os.environ, VGASPIN_DISPLAY="terminal", VGASPIN_TERMINAL=drawing, TERM="xterm-256color",
               COLUMNS="80", LINES="24")
    env.pop("TMUX", None)
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(d)
        os.execve(binary, [binary, d], env)
    import fcntl, struct, termios
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 24 * 16, 80 * 8))
    os.kill(pid, signal.SIGWINCH)
    starts, last, result = [], 0.0, None
    end_settle = time.monotonic() + SETTLE
    c0 = w0 = t0 = None
    try:
        while True:
            now = time.monotonic()
            if c0 is None and now >= end_settle:
                c0, w0, t0 = cpu_seconds(pid), wakeups(pid), now
                starts = []
            if c0 is not None and now >= t0 + seconds:
                c1, w1 = cpu_seconds(pid), wakeups(pid)
                result = (100.0 * (c1 - c0) / (now - t0), (w1 - w0) / (now - t0))
                break
            r, _, _ = select.select([fd], [], [], 0.05)
            if r:
                try:
                    data = os.read(fd, 1 << 16)
                except OSError:
                    break
                if not data:
                    break
                t = time.monotonic()
                if t - last > 0.005:  # a new picture's output begins
                    starts.append(t)
                last = t
    finally:
        os.kill(pid, signal.SIGTERM)
        t_end = time.monotonic() + 2
        while time.monotonic() < t_end:
            r, _, _ = select.select([fd], [], [], 0.05)
            if r:
                try:
                    if not os.read(fd, 1 << 16):
                        break
                except OSError:
                    break
        os.waitpid(pid, 0)
        os.close(fd)
        shutil.rmtree(d, ignore_errors=True)
    gaps = [1000.0 * (b - a) for a, b in zip(starts, starts[1:])]
    spread = statistics.median(abs(g - FLIP_MS) for g in gaps) if gaps else float("nan")
    return result + (spread, None)


def xvfb():
    r, w = os.pipe()
    p = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                         pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(r, 16)
        if not chunk:
            break
        number += chunk
    os.close(r)
    return p, ":" + number.decode().strip()


def med(values):
    values = [v for v in values if v is not None]
    if not values:
        return "-"
    return f"{statistics.median(values):6.2f} ({min(values):.2f}-{max(values):.2f})"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--seconds", type=float, default=10.0)
    ap.add_argument("--only", default="window,blocks,kitty,sixel")
    ap.add_argument("binaries", nargs="+")
    a = ap.parse_args()
    binaries = [os.path.abspath(b) for b in a.binaries]
    names = ["A", "B"][: len(binaries)]
    server, display = xvfb()
    rows = {}
    try:
        for kind in a.only.split(","):
            for rnd in range(a.rounds):
                order = list(zip(names, binaries))
                if rnd % 2:
                    order.reverse()
                for name, binary in order:
                    if kind == "window":
                        got = run_window(binary, a.seconds, display, server.pid)
                    else:
                        got = run_terminal(binary, a.seconds, kind)
                    rows.setdefault((kind, name), []).append(got)
    finally:
        server.terminate()
        server.wait()
    print(f"{'display':28} {'build':5} {'CPU % of a core':22} {'target':>7} {'wake-ups/s':22} {'target':>7}"
          f" {'|flip - 28.54 ms| ms':22} {'X server CPU %':22}")
    for kind in a.only.split(","):
        label, cpu_target, wake_target = TARGETS[kind]
        for name, binary in zip(names, binaries):
            got = rows[(kind, name)]
            print(f"{label:28} {name:5} {med([g[0] for g in got]):22} {cpu_target:7.1f} "
                  f"{med([g[1] for g in got]):22} {wake_target:7d} {med([g[2] for g in got]):22} "
                  f"{med([g[3] for g in got]):22}")
    for name, binary in zip(names, binaries):
        print(f"{name}: {binary}")


if __name__ == "__main__":
    main()
