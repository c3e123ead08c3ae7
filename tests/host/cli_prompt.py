"""`vuv run` from a pipe and `vuv shell` on a terminal, by what the user sees:
each line answers as soon as it arrives, a bad line is reported and the rest
still run, and the shell edits, completes, recalls and explains lines."""
import os
import pty
import select
import subprocess
import sys
import time

VUV = sys.argv[1]
failures = []


def check(ok, what, seen):
    if not ok:
        failures.append(f"{what}\n--- seen:\n{seen}")


def read_until(fd, want, timeout=10.0):
    """What fd gives until `want` appears (or the time runs out)."""
    got = b""
    end = time.monotonic() + timeout
    while want.encode() not in got and time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            got += chunk
    return got.decode(errors="replace")


# A pipe: the answer to a line comes while the pipe is still open, before
# the next line is written; a bad line is reported and the rest still run;
# the status is 1 because a line failed.
p = subprocess.Popen([VUV, "run", "-"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
p.stdin.write(b"drv_open 1\n")
p.stdin.flush()
seen = read_until(p.stdout.fileno(), "\n")
check(seen.startswith("drv_open: status=0 buffer=0x"), "a piped line answers before the pipe closes", seen)
p.stdin.write(b"drv_lin 1 2 3 4\ndrv_get_extent\n")
p.stdin.close()
rest = p.stdout.read().decode()
err = p.stderr.read().decode()
p.wait()
check(rest == "drv_get_extent: max_x=1599 max_y=1279\n", "the line after a bad one still runs", rest)
check(err == "<stdin>:2: unknown slot drv_lin; did you mean drv_line?\n", "the bad line is named", err)
check(p.returncode == 1, f"a pipe with a failed line ends with status 1, not {p.returncode}", err)

# The shell on a terminal.
pid, fd = pty.fork()
if pid == 0:
    os.execv(VUV, [VUV, "shell"])
seen = read_until(fd, "vuv> ")
check("help NAME" in seen and seen.endswith("vuv> "), "the shell greets and prompts", seen)
# Tab completes a slot name; the line runs when it is entered.
os.write(fd, b"drv_op\t1\r")
seen = read_until(fd, "vuv> ")
check("drv_open: status=0 buffer=0x" in seen, "Tab completes drv_op to drv_open", seen)
os.write(fd, b"drv_set_window 0 0 1599 1279\r")
read_until(fd, "vuv> ")
# A host command's second word completes too.
os.write(fd, b"print sta\t\r")
seen = read_until(fd, "vuv> ")
check("state: session=open" in seen, "Tab completes print sta to print state", seen)
# A bad line is named and the shell goes on.
os.write(fd, b"drv_line(1,2,3,4)\r")
seen = read_until(fd, "vuv> ")
check("vuv:4: drv_line is not called with parentheses; arguments are separated by spaces: drv_line 1 2 3 4" in seen,
      "a bad line is reported with its number", seen)
os.write(fd, b"drv_line 0 0 9 0\r")
read_until(fd, "vuv> ")
os.write(fd, b"expect nonzero 10\r")
seen = read_until(fd, "vuv> ")
check("vuv:" not in seen, "the shell went on drawing after the bad line", seen)
# Up recalls the last line.
os.write(fd, b"\x1b[A\r")
seen = read_until(fd, "vuv> ")
check("expect nonzero 10" in seen and "vuv:" not in seen, "Up recalls the last line", seen)
# help NAME prints the reference entry.
os.write(fd, b"help drv_line\r")
seen = read_until(fd, "vuv> ")
check("drv_line x1 y1 x2 y2" in seen and "Example:" in seen, "help NAME shows vuv help NAME", seen)
os.write(fd, b"help drv_lnie\r")
seen = read_until(fd, "vuv> ")
check("no slot or command drv_lnie; did you mean drv_line?" in seen, "help of an unknown name suggests", seen)
os.write(fd, b"\x04")
read_until(fd, "\0", timeout=5)
_, status = os.waitpid(pid, 0)
check(os.WIFEXITED(status) and os.WEXITSTATUS(status) == 1,
      f"Ctrl-D ends the shell, status 1 after a failed line (status {status})", "")

for f in failures:
    print("FAILED:", f)
sys.exit(1 if failures else 0)
