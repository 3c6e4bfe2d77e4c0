"""What the end-to-end tests of velocrest.exe under Wine share: a private virtual display, X11 helpers
(window search, keys, screenshots and their decoding), running the program in the private prefix, the
program's log, and the check list with its one retry when Wine itself dies.

A test script imports it (its folder is on the path when the script lives in tools/wine) and ends with
`e2e_kit.main({"name": test_function, ...})`.
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
RUN_EXE = os.path.join(HERE, "run-exe")
CLIENT_W, CLIENT_H = 1280, 720

failures = []
# Runs whose Wine process was killed by a signal: Wine itself failed (a Windows program's own crash ends
# with an exception code instead). Seen rarely at process exit; the test is then run once more.
wine_deaths = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


class Display:
    """A private Xvfb server on a free display number (1600x1000 unless told otherwise)."""

    def __init__(self, width=1600, height=1000):
        r, w = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp"],
            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        with os.fdopen(r, "rb") as f:
            while not number.endswith(b"\n"):
                c = f.read(1)
                if not c:
                    raise RuntimeError("Xvfb did not start")
                number += c
        self.name = ":" + number.decode().strip()

    def close(self):
        self.proc.terminate()
        self.proc.wait()


def x11(display, *args, check_rc=True):
    env = dict(os.environ, DISPLAY=display.name)
    r = subprocess.run(list(args), env=env, capture_output=True)
    if check_rc and r.returncode != 0:
        raise RuntimeError(f"{args[0]} failed: {r.stderr.decode(errors='replace')}")
    return r.stdout


def find_window(display, name, timeout):
    end = time.time() + timeout
    while time.time() < end:
        out = x11(display, "xdotool", "search", "--onlyvisible", "--name", name, check_rc=False).split()
        if out:
            return out[-1].decode()
        time.sleep(0.25)
    return None


def keys(display, window, *args):
    """Key events for the game window, given the focus first (nothing else may have taken it)."""
    x11(display, "xdotool", "windowfocus", "--sync", window, check_rc=False)
    x11(display, "xdotool", *args)


def screenshot(display, window):
    """The window's dump as xwd writes it; decoded after the run, so that taking it is quick."""
    return x11(display, "xwd", "-silent", "-id", window)


class XwdImage:
    """An xwd dump's layout, and the reading of one pixel as (r, g, b)."""

    def __init__(self, data):
        h = struct.unpack(">25I", data[:100])
        header_size, self.width, self.height = h[0], h[4], h[5]
        byte_order, bpp, self.bytes_per_line, ncolors = h[7], h[11], h[12], h[19]
        if bpp != 32:
            raise RuntimeError(f"xwd gave {bpp} bits a pixel")
        self.pixels = data[header_size + 12 * ncolors:]
        self.fmt = "<I" if byte_order == 0 else ">I"
        self.channels = [(mask, (mask & -mask).bit_length() - 1) for mask in h[14:17]]

    def pixel(self, x, y):
        (v,) = struct.unpack_from(self.fmt, self.pixels, y * self.bytes_per_line + 4 * x)
        return tuple((v & mask) >> shift for mask, shift in self.channels)


def decode(data):
    """The pixels of an xwd dump as rows of (r, g, b)."""
    image = XwdImage(data)
    return [[image.pixel(x, y) for x in range(image.width)] for y in range(image.height)]


def is_red(p):
    return p[0] > 100 and p[1] < 60 and p[2] < 60


def is_blue(p):
    return p[2] > 100 and p[0] < 60 and p[1] < 60


def is_black(p):
    return max(p) < 16


def bbox(rows, test):
    xs, ys = [], []
    for y, row in enumerate(rows):
        hit = [x for x, p in enumerate(row) if test(p)]
        if hit:
            ys.append(y)
            xs += [hit[0], hit[-1]]
    if not ys:
        return None
    return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1


def run(exe, args, env_extra, display=None, during=None, timeout=120):
    env = dict(os.environ, **env_extra)
    if display:
        env["DISPLAY"] = display.name
    else:
        env.pop("DISPLAY", None)
    proc = subprocess.Popen([RUN_EXE, exe] + args, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    result = None
    if during:
        result = during()
    try:
        out, _ = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        out, _ = proc.communicate()
        check(False, f"{os.path.basename(exe)} ended within {timeout} s")
    text = out.decode(errors="replace")
    if proc.returncode is not None and proc.returncode < 0:
        wine_deaths.append(proc.returncode)
        print(f"Wine was killed by signal {-proc.returncode}; its last output:\n{text[-2000:]}", flush=True)
    elif proc.returncode:
        print(f"{os.path.basename(exe)} ended with exit code {proc.returncode}; its last output:\n{text[-2000:]}",
              flush=True)
    return proc.returncode, text, result


def read_log(folder):
    path = os.path.join(folder, "velocrest.log")
    if not os.path.exists(path):
        return []
    with open(path, encoding="latin-1") as f:
        return f.read().splitlines()


def fresh_folder(work, exe, name):
    folder = os.path.join(work, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    target = os.path.join(folder, "velocrest.exe")
    shutil.copy(exe, target)
    return folder, target



def main(tests, options=()):
    """Runs the test named on the command line with --exe, --zip, --work and the script's own options
    (names such as "--pad"); exits 1 on any failed check."""
    ap = argparse.ArgumentParser()
    ap.add_argument("test", choices=sorted(tests))
    ap.add_argument("--exe", required=True)
    ap.add_argument("--zip")
    ap.add_argument("--work", default=None)
    for name in options:
        ap.add_argument(name)
    args = ap.parse_args()
    if args.work is None:
        args.work = tempfile.mkdtemp(prefix="velocrest-e2e-")
    os.makedirs(args.work, exist_ok=True)
    test = tests[args.test]
    test(args)
    if failures and wine_deaths:
        print(f"{len(failures)} check(s) failed after Wine itself died; running the test once more", flush=True)
        failures.clear()
        wine_deaths.clear()
        test(args)
    if failures:
        print(f"{len(failures)} check(s) failed")
        sys.exit(1)
