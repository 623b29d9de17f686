#!/usr/bin/env bash
# Bytes sent to the terminal per frame character for a centred width-40 run
# (target at most 1.15). The frame characters are what the run hands to the
# window, counted from the same run on the terminal line into a file; the
# bytes are what the centred run writes to a pseudo-terminal.
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
exec python3 - "$build/qel" <<'PY'
import os, pty, random, select, subprocess, sys, tempfile, termios

qel = sys.argv[1]
tmp = tempfile.mkdtemp(prefix="qel-bench-centred-")
words = ["marquee", "window", "sign", "ticker", "shop", "light", "text", "moving", "qel", "line"]
rng = random.Random(11)
text = " ".join(rng.choice(words) for _ in range(400)).encode() + b"\n"
path = os.path.join(tmp, "text.txt")
with open(path, "wb") as f:
    f.write(text)
args = ["-w40", path]

frames = subprocess.run([qel] + args, capture_output=True, stdin=subprocess.DEVNULL,
                        start_new_session=True, check=True).stdout
frame_characters = len(frames)

pid, master = pty.fork()
if pid == 0:
    attrs = termios.tcgetattr(0)
    attrs[4] = attrs[5] = termios.B4000000
    termios.tcsetattr(0, termios.TCSANOW, attrs)
    os.execv(qel, [qel, "-c12"] + args)
sent = 0
while True:
    r, _, _ = select.select([master], [], [], 0.05)
    if r:
        try:
            data = os.read(master, 65536)
        except OSError:
            data = b""
        if not data:
            break
        sent += len(data)
        if b"\x1b[6n" in data:
            os.write(master, b"\x1b[12;1R")
os.waitpid(pid, 0)
os.close(master)
print(f"centred width 40: {sent} bytes for {frame_characters} frame characters, "
      f"{sent / frame_characters:.3f} bytes per frame character (target at most 1.15)")
PY
