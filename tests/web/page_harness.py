"""What the page's test and its benchmark share: building the page, serving it
on 127.0.0.1 with the page's report taken back, and headless Chromium.

A page opened with ?report posts one JSON object to "report" beside it when
its run ends (or when it cannot start); PageServer keeps it. A server can
stand in other bytes, or an HTTP error, for any file of the page, so that a
test can see what the page does with a missing or damaged archive.
"""
import http.server
import json
import os
import shutil
import subprocess
import threading

SKIPPED = 77
LONGEST_REPORT_BYTES = 64 << 20


def find_chromium():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


def build_page(source, native_build, build, jobs):
    """Configures (once) and builds the page into `build`; returns its page folder.
    A build folder kept between runs makes a second build only what changed."""
    env = dict(os.environ, NODE_PATH="/usr/share/nodejs")
    if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
        subprocess.run(["emcmake", "cmake", "-S", source, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                        "-DSANDGLASS_NATIVE_BUILD_DIR=" + native_build],
                       env=env, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, "-j", str(jobs)], env=env, check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(build, "page")


class PageServer:
    """Serves the page's folder on 127.0.0.1 and takes the page's one report.

    `replace` maps a file name of the page to (HTTP status, bytes): the server
    answers with those instead of the file. Every GET is kept in `requests`
    as (path, status)."""

    def __init__(self, folder, replace=None):
        self.report = None
        self.reported = threading.Event()
        self.requests = []
        replace = dict(replace or {})
        server = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=folder, **kwargs)

            def do_GET(self):
                name = self.path.split("?", 1)[0].lstrip("/")
                if name in replace:
                    status, body = replace[name]
                    self.send_response(status)
                    self.send_header("Content-Type", "application/octet-stream")
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    self.wfile.write(body)
                    return
                super().do_GET()

            def send_response(self, code, message=None):
                if self.command == "GET":
                    server.requests.append((self.path.split("?", 1)[0], code))
                super().send_response(code, message)

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                if self.path != "/report" or not 0 < length <= LONGEST_REPORT_BYTES:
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

    def url(self, query):
        return "http://127.0.0.1:%d/index.html?%s" % (self.port, query)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.httpd.shutdown()
        self.httpd.server_close()


def chromium_command(chromium, profile, url, extra=()):
    """Headless Chromium on `url`; its sandbox is left on unless we run as
    root, where Chromium refuses to start with it."""
    command = [chromium, "--headless", "--disable-gpu", "--mute-audio", "--no-first-run",
               "--disable-extensions", "--disable-background-networking",
               "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile]
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        command.append("--no-sandbox")
    return command + list(extra) + [url]


def run_page(chromium, server, query, profile, timeout_s):
    """Opens the page with `query` (which should hold `report`) and returns its
    report; AssertionError when none came within `timeout_s`."""
    browser = subprocess.Popen(chromium_command(chromium, profile, server.url(query)),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if not server.reported.wait(timeout_s):
            raise AssertionError("the page (?%s) sent no report within %d s" % (query, timeout_s))
        return server.report
    finally:
        browser.terminate()
        try:
            browser.wait(10)
        except subprocess.TimeoutExpired:
            browser.kill()
            browser.wait()


def screenshot_page(chromium, server, query, profile, png, size=(1024, 768)):
    """A screenshot of the page as it stands once loaded (for looking at it)."""
    subprocess.run(chromium_command(chromium, profile, server.url(query),
                                    ["--screenshot=" + png, "--window-size=%d,%d" % size,
                                     "--virtual-time-budget=3000"]),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60, check=True)
