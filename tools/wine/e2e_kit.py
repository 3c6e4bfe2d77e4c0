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
# Runs whose Wine process was killed by a signal: Wine itself failed (a Windows program's own crash is
# caught by Wine, which reports it on the output). Seen rarely at process exit, after the program's log
# said "shutdown: done"; the test is then run once more.
wine_deaths = []
# Runs in which the Windows program itself crashed. Wine reports it on the output, while the exit code
# can still read 0 (the process may end before the debugger Wine starts has it killed): such a run is a
# failure of the program, and the test is not run again for it.
program_crashes = []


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


def is_light(p):
    """White, or mostly white where a filter blends it with black."""
    return min(p) > 100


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


# The pause mark in game pixels: a panel of 43 x 15 with the six letters of "PAUSED".
PAUSE_MARK_W, PAUSE_MARK_H, PAUSE_MARK_LETTERS = 43, 15, 6


def pause_mark(rows):
    """What a red game picture carries besides its red: the picture's box, the box (within the picture) of
    the pixels there that are not red, or None, and how many runs of columns inside that box's grey edge
    hold white."""
    picture = bbox(rows, is_red)
    if picture is None:
        return None, None, 0
    x, y, w, h = picture
    inside = [row[x:x + w] for row in rows[y:y + h]]
    mark = bbox(inside, lambda p: not is_red(p))
    if mark is None:
        return picture, None, 0
    mx, my, mw, mh = mark
    top, bottom = my + mh * 2 // PAUSE_MARK_H, my + mh * (PAUSE_MARK_H - 2) // PAUSE_MARK_H
    left, right = mx + mw * 2 // PAUSE_MARK_W, mx + mw * (PAUSE_MARK_W - 2) // PAUSE_MARK_W
    light = [any(is_light(inside[j][i]) for j in range(top, bottom)) for i in range(left, right)]
    runs = sum(1 for i, on in enumerate(light) if on and (i == 0 or not light[i - 1]))
    return picture, mark, runs


def check_pause_mark(rows, game_width, what):
    """The picture, game_width game pixels wide and 224 high, carries the pause mark alone: in its
    middle, of the mark's size scaled as the picture is (give or take the filter's blend at its edges),
    with six letters."""
    picture, mark, runs = pause_mark(rows)
    if not check(picture is not None and mark is not None, f"{what}: the picture carries a mark ({picture}, {mark})"):
        return
    w, h = picture[2], picture[3]
    want_w, want_h = PAUSE_MARK_W * w / game_width, PAUSE_MARK_H * h / 224
    mx, my, mw, mh = mark
    check(abs(mw - want_w) <= 4 and abs(mh - want_h) <= 4,
          f"{what}: the mark is {mw}x{mh} screen pixels, as {PAUSE_MARK_W}x{PAUSE_MARK_H} game pixels scaled "
          f"({want_w:.0f}x{want_h:.0f})")
    check(abs(2 * mx + mw - w) <= 4 and abs(2 * my + mh - h) <= 4,
          f"{what}: the mark stands in the middle of the {w}x{h} picture (at {mx},{my})")
    check(runs == PAUSE_MARK_LETTERS, f"{what}: the mark holds {PAUSE_MARK_LETTERS} white letters ({runs})")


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
    judge_end(exe, proc.returncode, text, os.path.dirname(exe))
    return proc.returncode, text, result


def judge_end(exe, returncode, text, folder):
    """Reports how a run of exe ended when not with exit code 0: Wine's own death by a signal (noted for
    one more run of the test, and said whether it came after the log in folder ended in order), or the
    program's exit code; a crash of the program fails the test whatever its exit code."""
    name = os.path.basename(exe)
    report = [l for l in text.splitlines() if l.startswith("wine: Unhandled ")]
    if report:
        program_crashes.append(name)
        check(False, f"{name} does not crash ({report[0]})")
    if returncode is not None and returncode < 0:
        wine_deaths.append(returncode)
        when = (" after the program's log said \"shutdown: done\""
                if read_log(folder)[-1:] == ["shutdown: done"] else "")
        print(f"Wine's own process for {name} was killed by signal {-returncode}{when}; its last output:\n"
              f"{text[-2000:]}", flush=True)
    elif report:
        start = text.index(report[0])
        print(f"{name} ended with exit code {returncode}; Wine's report of the crash:\n{text[start:start + 3000]}",
              flush=True)
    elif returncode:
        print(f"{name} ended with exit code {returncode}; its last output:\n{text[-2000:]}", flush=True)


def read_log(folder):
    path = os.path.join(folder, "velocrest.log")
    if not os.path.exists(path):
        return []
    with open(path, encoding="latin-1") as f:
        return f.read().splitlines()


def wait_for_log(folder, test, timeout):
    """Seconds until the log's lines pass the test, or None."""
    start = time.time()
    while time.time() - start < timeout:
        if test(read_log(folder)):
            return time.time() - start
        time.sleep(0.1)
    return None


def centre(shot):
    image = XwdImage(shot)
    return image.pixel(image.width // 2, image.height // 2)


def await_fill(display, window, test, timeout=30):
    """The window's picture once its centre passes the test, or the last one taken at the timeout. One pixel
    is read at once where the whole picture takes seconds on a loaded machine, so the wait follows the
    picture closely; the checks read all of it afterwards."""
    start = time.time()
    while True:
        shot = screenshot(display, window)
        if test(centre(shot)) or time.time() - start > timeout:
            return shot
        time.sleep(0.2)


def fresh_folder(work, exe, name):
    folder = os.path.join(work, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    target = os.path.join(folder, "velocrest.exe")
    shutil.copy(exe, target)
    return folder, target



def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class TestPad:
    """The file the test pad (our own xinput1_4.dll) answers from: one line per connected slot."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "pad.txt")
        self.set()

    def windows_path(self):
        return windows_path(self.path)

    def set(self, *slots):
        """Each slot a tuple (slot, buttons, left trigger, right trigger, thumb x, thumb y)."""
        text = "".join(f"{s} {b:04x} {lt} {rt} {x} {y}\n" for s, b, lt, rt, x, y in slots)
        with open(self.path + ".tmp", "w") as f:
            f.write(text)
        os.replace(self.path + ".tmp", self.path)


# The launcher's screen image: a full-screen window's dump against lc_render's image of the same state.
LAUNCHER_W, LAUNCHER_H = 1920, 1080


def packed_rgb(dump):
    """The pixels of a 32-bit xwd dump as (width, height, packed RGB bytes) (the server's usual masks and
    byte order)."""
    h = struct.unpack(">25I", dump[:100])
    header_size, width, height, byte_order, bpp, line = h[0], h[4], h[5], h[7], h[11], h[12]
    masks, ncolors = (h[14], h[15], h[16]), h[19]
    if bpp != 32 or byte_order != 0 or masks != (0xFF0000, 0xFF00, 0xFF) or line != 4 * width:
        raise RuntimeError(f"unexpected xwd layout: {bpp} bits, order {byte_order}, masks {masks}")
    px = dump[header_size + 12 * ncolors:][:4 * width * height]
    out = bytearray(3 * width * height)
    out[0::3], out[1::3], out[2::3] = px[2::4], px[1::4], px[0::4]
    return width, height, bytes(out)


def render_launcher(render, out, args):
    """lc_render's image (packed RGB) for its arguments, written to out as a PPM; empty when it failed."""
    rc, text, _ = run(render, ["--out", out] + args, {}, None)
    if not check(rc == 0, f"lc_render {os.path.basename(out)} (exit code {rc})"):
        print(text)
        return b""
    with open(out, "rb") as f:
        data = f.read()
    header = b"P6\n%d %d\n255\n" % (LAUNCHER_W, LAUNCHER_H)
    return data[len(header):] if data.startswith(header) else b""


def compare_rgb(shot, expected):
    """How many pixels differ, and the first one that does (x, y, shown, expected)."""
    if shot == expected:
        return 0, None
    n, first = 0, None
    for i in range(0, min(len(shot), len(expected)), 3):
        if shot[i:i + 3] != expected[i:i + 3]:
            n += 1
            if first is None:
                first = ((i // 3) % LAUNCHER_W, (i // 3) // LAUNCHER_W, tuple(shot[i:i + 3]), tuple(expected[i:i + 3]))
    return n, first


def await_render(display, window, renders, shots, name, timeout=30.0):
    """Screenshots of the window until one shows a full-screen image equal to one of the renderings (the
    program presents its picture a moment after each change, later still under load); the last one is
    kept in shots[name]. Whether it matched: a scenario stops there when not, rather than go on blind."""
    end = time.time() + timeout
    while True:
        shots[name] = screenshot(display, window)
        if packed_rgb(shots[name])[2] in renders:
            return True
        if time.time() > end:
            return False
        time.sleep(0.2)


def matches_render(dump, renders, what):
    """The screenshot shows a full-screen window equal to one of the renderings (the blink phases)."""
    width, height, shot = packed_rgb(dump)
    check((width, height) == (LAUNCHER_W, LAUNCHER_H),
          f"{what}: a full-screen window of {LAUNCHER_W}x{LAUNCHER_H} ({width}x{height})")
    best = min(compare_rgb(shot, r) for r in renders)
    return check(best[0] == 0 and len(shot) == 3 * LAUNCHER_W * LAUNCHER_H,
                 f"{what}: the screen equals lc_render's image ({best[0]} pixels differ, first {best[1]})")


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
    if failures and wine_deaths and not program_crashes:
        print(f"{len(failures)} check(s) failed after Wine itself died; running the test once more", flush=True)
        failures.clear()
        wine_deaths.clear()
        test(args)
    if failures:
        print(f"{len(failures)} check(s) failed")
        sys.exit(1)
