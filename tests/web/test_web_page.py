#!/usr/bin/env python3
"""The show in a web page, against the native build.

Builds the web host with emcc (into --page-build, kept between runs, so that
a built tree builds nothing again), serves the page on 127.0.0.1 and lets
headless Chromium open it several times at once, one case a run:

  - unpaced (?bench): the pictures the page shows at a moment inside every
    part and after the end are the native build's screenshots at those
    moments, pixel for pixel at the picture's own size (the run is
    deterministic with a fixed clock); the text the DOS prints on the page
    (the start-up messages, the closing text) is the text the native build
    prints; the program ends normally;
  - paced (?autostart&mute) from a part (start=, a prefix of its name): a
    few seconds at the page's own pace, no faster than the clock, with the
    pictures and text of the native --start-at run; the page's part list
    (found by its second copy of the program) is the native --list-parts;
  - the archive missing, empty, cut short or damaged: a clear message on the
    page and in its report, never a page that hangs.

With --full-play (or SANDGLASS_WEB_FULL_PLAY=1) the page also plays the
whole show at its own pace, as a listener hears it (about five minutes):
the only run that gives the browser its turn from every part's safe points
at the real-time rate; CI runs it.

Exits 77 (skipped, for CTest) with a one-line reason when emcc, Chromium or
ffmpeg is missing.

    test_web_page.py --source DIR --native-build DIR [--page-build DIR | --page DIR]
                     [--jobs N] [--full-play]

--page uses an already built page (build-web/page) instead of building one.
"""
import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile

# The shared part is imported from beside this file, leaving no compiled
# copy in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_harness  # noqa: E402

CLOCK = "12:00:00.00"
# A moment inside each part (320x200, 640x400 and 640x480 modes among them)
# and one after the program's end, when the closing text stays on the DOS
# screen.
UNPACED_MOMENTS = ["8.0", "22.0", "40.0", "70.0", "95.0", "110.0", "123.0", "140.0", "170.0",
                   "200.0", "220.0", "250.0", "275.0"]
# The paced stretch: a start at a part (by a prefix of its name) and its
# first seconds.
PACED_START = "zoom"
PACED_UNTIL = "184.0"
PACED_MOMENTS = ["179.9", "181.0", "183.5"]
FULL_PLAY_MOMENTS = ["8.0", "22.0", "140.0", "250.0"]
SCREENSHOT_WIDTH, SCREENSHOT_HEIGHT = 1280, 960
PIT_HZ = 1193182
# A paced run keeps to the clock: its host time is at least its virtual time
# less what a late start may skip (the schedule restarts after 100 ms late).
PACED_SLACK_MS = 250
LOAD_TIMEOUT_S = 60
PLAY_TIMEOUT_S = 480


def skip(reason):
    print("SKIPPED: " + reason)
    sys.exit(page_harness.SKIPPED)


def native_run(native_build, work, name, moments, extra=(), executable=None):
    """The native build's status, printed text and a screenshot at every moment."""
    args = [executable or os.path.join(native_build, "sandglass"), "--headless", "--clock", CLOCK]
    args += list(extra)
    shots = []
    for t in moments:
        path = os.path.join(work, "%s-%s.png" % (name, t))
        args += ["--screenshot", "%s=%s" % (t, path)]
        shots.append(path)
    run = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return run.returncode, run.stdout.decode("utf-8"), shots


def read_png_rgb(path):
    """The PNG's pixels as rgb24 bytes, decoded by ffmpeg."""
    run = subprocess.run(["ffmpeg", "-loglevel", "error", "-i", path, "-f", "rawvideo",
                          "-pix_fmt", "rgb24", "-"], check=True, stdout=subprocess.PIPE)
    if len(run.stdout) != SCREENSHOT_WIDTH * SCREENSHOT_HEIGHT * 3:
        raise AssertionError("%s is not %dx%d" % (path, SCREENSHOT_WIDTH, SCREENSHOT_HEIGHT))
    return run.stdout


def inside(start, scale):
    """The first output pixel wholly inside source pixel [start, start + 1)
    scaled by `scale`, or None when none is (a scale below 2 that is not
    whole leaves some source pixels without one: the screenshot blends
    them)."""
    lo = start * scale
    first = int(lo) if lo == int(lo) else int(lo) + 1
    return first if first + 1 <= lo + scale + 1e-9 else None


def compare_picture(capture, png_rgb, moment):
    """Each picture pixel against the screenshot pixel wholly inside its place
    on the 4:3 screen (the screenshot's layout: full width, fill_height of the
    height, centred). Returns a list of differences (empty: same)."""
    fields = capture.split(" ")
    if fields[1] == "none":
        return ["%s s: the page had shown no picture" % moment]
    width, height, fill = int(fields[1]), int(fields[2]), float(fields[3])
    pixels = fields[4]
    if len(pixels) != width * height * 6:
        return ["%s s: %d hex digits for a %dx%d picture" % (moment, len(pixels), width, height)]
    rect_h = int(round(SCREENSHOT_HEIGHT * fill))
    rect_y = (SCREENSHOT_HEIGHT - rect_h) // 2
    sx, sy = SCREENSHOT_WIDTH / width, rect_h / height
    columns = [(x, inside(x, sx)) for x in range(width)]
    columns = [(x, ox) for x, ox in columns if ox is not None]
    if len(columns) < width // 2:
        return ["%s s: a %d-wide picture leaves too few whole pixels to compare" % (moment, width)]
    differences = []
    for y in range(height):
        oy = inside(y, sy)
        if oy is None:
            continue
        row = (rect_y + oy) * SCREENSHOT_WIDTH
        page_row = pixels[y * width * 6:(y + 1) * width * 6]
        for x, ox in columns:
            at = (row + ox) * 3
            native = png_rgb[at:at + 3].hex()
            page = page_row[x * 6:x * 6 + 6]
            if native != page:
                differences.append("%s s: pixel (%d, %d) is %s on the page, %s natively"
                                   % (moment, x, y, page, native))
                if len(differences) > 1000:
                    return differences
    return differences


def picture_failures(moments, captures, shots):
    if len(captures) != len(moments):
        return ["%d pictures captured, not %d" % (len(captures), len(moments))]
    failures = []
    for moment, capture, shot in zip(moments, captures, shots):
        differences = compare_picture(capture, read_png_rgb(shot), moment)
        failures += differences[:5]
        if len(differences) > 5:
            failures.append("%s s: %d pixels differ in all" % (moment, len(differences)))
    return failures


class Cases:
    """The page's runs, each a function of (server's report) -> failures."""

    def __init__(self, chromium, page, work):
        self.chromium = chromium
        self.page = page
        self.work = work

    def open(self, name, query, timeout_s, replace=None):
        with page_harness.PageServer(self.page, replace) as server:
            report = page_harness.run_page(self.chromium, server, query,
                                           os.path.join(self.work, "profile-" + name), timeout_s)
        return report, server.requests


def part_list_text(parts):
    """The page's step times ("STEP START END NAME" in PIT clocks, then
    "end T") as the native --list-parts prints them."""
    text = "step  start s  length s  name\n"
    for line in parts.splitlines():
        fields = line.split(" ", 3)
        if fields[0] == "end":
            text += "end  %8.3f\n" % (int(fields[1]) / PIT_HZ)
        elif fields[2] == "-":
            text += "%4d %8.3f %9s  %s\n" % (int(fields[0]), int(fields[1]) / PIT_HZ, "-", fields[3])
        else:
            text += "%4d %8.3f %9.3f  %s\n" % (int(fields[0]), int(fields[1]) / PIT_HZ,
                                                (int(fields[2]) - int(fields[1])) / PIT_HZ, fields[3])
    return text


def played(name, report, requests, native, moments, paced_s=None, shown=None, part_list=None):
    """What every run of the show must give: the native status, text and
    pictures, no request left unanswered; `shown`, when given, is a phrase
    that the page must show at the end; `part_list`, the native part list
    that the page's must equal."""
    status, text, shots = native
    failures = []
    if part_list is not None:
        if not report.get("parts"):
            failures.append("the page found no part list")
        elif part_list_text(report["parts"]) != part_list:
            failures.append("the page's part list is\n%s\nnatively\n%s"
                            % (part_list_text(report["parts"]), part_list))
    if shown is not None and shown not in (report.get("shown") or ""):
        failures.append("the page shows %r, which does not say %r" % (report.get("shown"), shown))
    if report.get("status") != status:
        failures.append("the run ended with status %s (%s), natively %s"
                        % (report.get("status"), report.get("message"), status))
    if report.get("console") != text:
        failures.append("the page printed %r, the native build %r"
                        % (report.get("console", "")[-400:], text[-400:]))
    failures += picture_failures(moments, report.get("captures", []), shots)
    missing = [path for path, code in requests if code >= 400]
    if missing:
        failures.append("the page asked for what is not there: %s" % ", ".join(missing))
    if paced_s is not None and report.get("hostMs", 0) < paced_s * 1000 - PACED_SLACK_MS:
        failures.append("the paced run took %.0f ms for %.1f virtual s: faster than the clock"
                        % (report.get("hostMs", 0), paced_s))
    return ["%s: %s" % (name, f) for f in failures]


def damaged_copy(archive, offset, length, byte):
    data = bytearray(archive)
    data[offset:offset + length] = bytes([byte]) * length
    return bytes(data)


def entry_offset(native_build, archive_path, entry):
    listing = subprocess.run([os.path.join(native_build, "sandglass-archive"), "list", archive_path],
                             check=True, stdout=subprocess.PIPE).stdout.decode()
    for line in listing.splitlines():
        fields = line.split()
        if fields and fields[0] == str(entry):
            return int(fields[2])
    raise AssertionError("entry %d is not in the archive's list" % entry)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--native-build", required=True)
    parser.add_argument("--page")
    parser.add_argument("--page-build")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--full-play", action="store_true",
                        default=os.environ.get("SANDGLASS_WEB_FULL_PLAY") == "1")
    options = parser.parse_args()

    chromium = page_harness.find_chromium()
    if not options.page and not shutil.which("emcc"):
        skip("emcc is not installed (Debian package emscripten)")
    if not chromium:
        skip("chromium is not installed")
    if not shutil.which("ffmpeg"):
        skip("ffmpeg is not installed")
    native_build = os.path.abspath(options.native_build)
    if not os.path.exists(os.path.join(native_build, "sandglass")):
        skip("no native build of the show in " + native_build)

    with tempfile.TemporaryDirectory(prefix="sandglass-web-") as work:
        page = options.page
        if not page:
            page = page_harness.build_page(options.source, native_build,
                                           options.page_build or os.path.join(work, "build-web"), options.jobs)
        cases = Cases(chromium, page, work)
        with open(os.path.join(page, "sandglass.data"), "rb") as f:
            archive = f.read()
        archive_path = os.path.join(work, "archive")
        with open(archive_path, "wb") as f:
            f.write(archive)
        # The first song's stream (the first entry the show loads) overwritten
        # in part: the same damage in a copy of the native program.
        song = 3
        damaged = damaged_copy(archive, entry_offset(native_build, archive_path, song) + 100, 100, 0xFF)
        native_damaged = os.path.join(work, "native-damaged")
        with open(os.path.join(native_build, "sandglass"), "rb") as f:
            native_bytes = f.read()
        with open(native_damaged, "wb") as f:
            f.write(damaged_copy(native_bytes, entry_offset(native_build, os.path.join(native_build, "sandglass"),
                                                            song) + 100, 100, 0xFF))
        os.chmod(native_damaged, 0o755)

        query = "clock=%s&report" % CLOCK
        native_parts = subprocess.run([os.path.join(native_build, "sandglass"), "--list-parts", "--clock", CLOCK],
                                      check=True, stdout=subprocess.PIPE).stdout.decode()
        part_start = next(float(line.split()[1]) for line in native_parts.splitlines()[1:]
                          if PACED_START in line)
        unpaced = lambda: played(  # noqa: E731
            "unpaced", *cases.open("unpaced", "bench&capture=%s&%s" % (",".join(UNPACED_MOMENTS), query),
                                   LOAD_TIMEOUT_S),
            native_run(native_build, work, "unpaced", UNPACED_MOMENTS), UNPACED_MOMENTS)
        paced = lambda: played(  # noqa: E731
            "paced from a part", *cases.open("paced", "autostart&mute&start=%s&until=%s&capture=%s&%s"
                                             % (PACED_START, PACED_UNTIL, ",".join(PACED_MOMENTS), query),
                                             LOAD_TIMEOUT_S),
            native_run(native_build, work, "paced", PACED_MOMENTS,
                       ["--start-at", PACED_START, "--until", PACED_UNTIL]), PACED_MOMENTS,
            paced_s=float(PACED_UNTIL) - part_start, part_list=native_parts)
        damaged_run = lambda: played(  # noqa: E731
            "damaged stream", *cases.open("damaged", "bench&" + query, LOAD_TIMEOUT_S,
                                          {"sandglass.data": (200, damaged)}),
            native_run(native_build, work, "damaged", [], executable=native_damaged), [],
            shown="archive, sandglass.data, is damaged")

        def refused(name, replace, wanted):
            report, _ = cases.open(name, "autostart&" + query, LOAD_TIMEOUT_S, replace)
            failures = []
            message = report.get("message") or ""
            if report.get("status") != 3:
                failures.append("status %s, not 3" % report.get("status"))
            if wanted not in message:
                failures.append("the page says %r, which does not say %r" % (message, wanted))
            if report.get("shown") != message:
                failures.append("the page shows %r, not its message %r" % (report.get("shown"), message))
            return ["%s: %s" % (name, f) for f in failures]

        runs = [unpaced, paced, damaged_run]
        for name, replace, wanted in [
            ("archive missing", {"sandglass.data": (404, b"")}, "404"),
            ("archive empty", {"sandglass.data": (200, b"")}, "empty"),
            ("archive cut short", {"sandglass.data": (200, archive[:len(archive) // 2])}, "damaged"),
            ("program missing", {"sandglass.wasm": (404, b"")}, "sandglass.wasm"),
        ]:
            runs.append(lambda name=name, replace=replace, wanted=wanted: refused(name, replace, wanted))
        if options.full_play:
            runs.append(lambda: played(
                "full play", *cases.open("full", "autostart&mute&capture=%s&%s"
                                         % (",".join(FULL_PLAY_MOMENTS), query), PLAY_TIMEOUT_S),
                native_run(native_build, work, "full", FULL_PLAY_MOMENTS), FULL_PLAY_MOMENTS))

        with concurrent.futures.ThreadPoolExecutor(max_workers=len(runs)) as pool:
            failures = [f for result in pool.map(lambda run: run(), runs) for f in result]
        for failure in failures:
            print("FAILED: " + failure)
        if failures:
            return 1
        print("%d runs of the page: pictures, text and messages as expected" % len(runs))
        return 0


if __name__ == "__main__":
    sys.exit(main())
