#!/usr/bin/env python3
"""The show in a web page, against the native build.

Builds the web host with emcc into a temporary directory (from the native
build's archive), serves the page on 127.0.0.1, lets headless Chromium play
it with ?autostart&clock=12:00:00.00&mute, and checks that

  - the pictures the page shows at fixed virtual times are the native build's
    screenshots at those times, pixel for pixel at the picture's own size
    (the run is deterministic with a fixed clock);
  - the text the DOS prints on the page (the start-up messages, the closing
    text) is the text the native build prints;
  - the program ends normally.

Exits 77 (skipped, for CTest) with a one-line reason when emcc, Chromium or
ffmpeg is missing.

    test_web_page.py --source DIR --native-build DIR [--page DIR] [--jobs N]

--page uses an already built page (build-web/page) instead of building one.
"""
import argparse
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading

SKIPPED = 77
CLOCK = "12:00:00.00"
# The rippling logo and the interlaced objects, both 320 wide.
MOMENTS = ["8.0", "22.0"]
SCREENSHOT_WIDTH, SCREENSHOT_HEIGHT = 1280, 960
# The page plays the whole show at its own pace (muted, by the clock): about
# five minutes from the start-up messages to the closing text.
PAGE_TIMEOUT_S = 480


def skip(reason):
    print("SKIPPED: " + reason)
    sys.exit(SKIPPED)


def find_chromium():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


def build_page(source, native_build, work, jobs):
    env = dict(os.environ, NODE_PATH="/usr/share/nodejs")
    build = os.path.join(work, "build-web")
    subprocess.run(["emcmake", "cmake", "-S", source, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                    "-DSANDGLASS_NATIVE_BUILD_DIR=" + native_build],
                   env=env, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, "-j", str(jobs)], env=env, check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(build, "page")


class PageServer:
    """Serves the page's folder on 127.0.0.1 and takes the page's one report."""

    def __init__(self, folder):
        self.report = None
        self.reported = threading.Event()
        server = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=folder, **kwargs)

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                if self.path != "/report" or not 0 < length <= 64 << 20:
                    self.send_error(400)
                    return
                body = self.rfile.read(length)
                self.send_response(204)
                self.end_headers()
                server.report = json.loads(body)
                server.reported.set()

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.httpd.shutdown()
        self.httpd.server_close()


def run_page(chromium, url, profile, server):
    browser = subprocess.Popen(
        [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--mute-audio",
         "--no-first-run", "--disable-extensions", "--disable-background-networking",
         "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile, url],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if not server.reported.wait(PAGE_TIMEOUT_S):
            raise AssertionError("the page sent no report within %d s" % PAGE_TIMEOUT_S)
        return server.report
    finally:
        browser.terminate()
        try:
            browser.wait(10)
        except subprocess.TimeoutExpired:
            browser.kill()
            browser.wait()


def native_run(native_build, work):
    """The native build's printed text and a screenshot at every moment."""
    args = [os.path.join(native_build, "sandglass"), "--headless", "--clock", CLOCK]
    shots = []
    for t in MOMENTS:
        path = os.path.join(work, "native-%s.png" % t)
        args += ["--screenshot", "%s=%s" % (t, path)]
        shots.append(path)
    run = subprocess.run(args, check=True, stdout=subprocess.PIPE)
    return run.stdout.decode("utf-8"), shots


def read_png_rgb(path):
    """The PNG's pixels as rgb24 bytes, decoded by ffmpeg."""
    run = subprocess.run(["ffmpeg", "-loglevel", "error", "-i", path, "-f", "rawvideo",
                          "-pix_fmt", "rgb24", "-"], check=True, stdout=subprocess.PIPE)
    if len(run.stdout) != SCREENSHOT_WIDTH * SCREENSHOT_HEIGHT * 3:
        raise AssertionError("%s is not %dx%d" % (path, SCREENSHOT_WIDTH, SCREENSHOT_HEIGHT))
    return run.stdout


def inside(start, scale):
    """The first output pixel wholly inside source pixel [start, start + 1) scaled by `scale`."""
    lo = start * scale
    first = int(lo) if lo == int(lo) else int(lo) + 1
    return first if first + 1 <= lo + scale + 1e-9 else None


def compare_picture(capture, png_rgb, moment):
    """Each picture pixel against the screenshot pixel at the middle of its
    place on the 4:3 screen (the screenshot's layout: full width, fill_height
    of the height, centred). Returns a list of differences (empty: same)."""
    fields = capture.split(" ")
    if fields[1] == "none":
        return ["%s s: the page had shown no picture" % moment]
    width, height, fill = int(fields[1]), int(fields[2]), float(fields[3])
    pixels = fields[4]
    if width != 320:
        return ["%s s: the picture is %d wide, not 320" % (moment, width)]
    rect_h = int(round(SCREENSHOT_HEIGHT * fill))
    rect_y = (SCREENSHOT_HEIGHT - rect_h) // 2
    sx, sy = SCREENSHOT_WIDTH / width, rect_h / height
    differences = []
    for y in range(height):
        oy = inside(y, sy)
        if oy is None:
            return ["%s s: row %d has no whole pixel in the screenshot" % (moment, y)]
        row = (rect_y + oy) * SCREENSHOT_WIDTH
        for x in range(width):
            ox = int(x * sx + sx / 2)
            at = (row + ox) * 3
            native = "%02x%02x%02x" % (png_rgb[at], png_rgb[at + 1], png_rgb[at + 2])
            page = pixels[(y * width + x) * 6:(y * width + x + 1) * 6]
            if native != page:
                differences.append("%s s: pixel (%d, %d) is %s on the page, %s natively"
                                   % (moment, x, y, page, native))
    return differences


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--native-build", required=True)
    parser.add_argument("--page")
    parser.add_argument("--jobs", type=int, default=8)
    options = parser.parse_args()

    chromium = find_chromium()
    if not options.page and not shutil.which("emcc"):
        skip("emcc is not installed (Debian package emscripten)")
    if not chromium:
        skip("chromium is not installed")
    if not shutil.which("ffmpeg"):
        skip("ffmpeg is not installed")
    if not os.path.exists(os.path.join(options.native_build, "sandglass")):
        skip("no native build of the show in " + options.native_build)

    with tempfile.TemporaryDirectory(prefix="sandglass-web-") as work:
        page = options.page or build_page(options.source, options.native_build, work, options.jobs)
        native_text, native_shots = native_run(options.native_build, work)
        with PageServer(page) as server:
            url = ("http://127.0.0.1:%d/index.html?autostart&clock=%s&mute&capture=%s&report"
                   % (server.port, CLOCK, ",".join(MOMENTS)))
            report = run_page(chromium, url, os.path.join(work, "profile"), server)

        failures = []
        if report["status"] != 0:
            failures.append("the page's run ended with status %s" % report["status"])
        if report["console"] != native_text:
            failures.append("the page printed %r, the native build %r"
                            % (report["console"][:400], native_text[:400]))
        if "VESA Function supported!" not in report["console"]:
            failures.append("no start-up messages on the page")
        captures = report["captures"]
        if len(captures) != len(MOMENTS):
            failures.append("%d pictures captured, not %d" % (len(captures), len(MOMENTS)))
        else:
            for moment, capture, shot in zip(MOMENTS, captures, native_shots):
                differences = compare_picture(capture, read_png_rgb(shot), moment)
                failures += differences[:5]
                if len(differences) > 5:
                    failures.append("%s s: %d pixels differ in all" % (moment, len(differences)))
        for failure in failures:
            print("FAILED: " + failure)
        if failures:
            return 1
        print("the page's pictures at %s s and its printed text match the native build"
              % ", ".join(MOMENTS))
        return 0


if __name__ == "__main__":
    sys.exit(main())
