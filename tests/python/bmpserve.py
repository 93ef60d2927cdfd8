"""Starts `bmpdither serve` on a free port of 127.0.0.1 for a test or a benchmark, and stops it."""
import http.client
import os
import re
import signal
import subprocess
import tempfile
import time


class Server:
    def __init__(self, tool, *args, startup=10):
        self.log = tempfile.TemporaryFile()
        self.proc = subprocess.Popen([tool, "serve", "--listen", "127.0.0.1:0", *args], stdout=subprocess.DEVNULL,
                                     stderr=self.log)
        self.port = None
        deadline = time.monotonic() + startup
        while self.port is None and time.monotonic() < deadline and self.proc.poll() is None:
            m = re.search(rb"serving on http://127\.0\.0\.1:(\d+)/", self.text())
            if m:
                self.port = int(m.group(1))
            else:
                time.sleep(0.02)
        if self.port is None:
            self.proc.kill()
            raise RuntimeError(f"the server did not start: {self.text()!r}")

    def text(self):
        self.log.seek(0)
        return self.log.read()

    def request(self, method, path, body=None, headers=None, timeout=30):
        """(status, headers as a dict of lower-case names, body)"""
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        try:
            c.request(method, path, body=body, headers=headers or {})
            r = c.getresponse()
            return r.status, {k.lower(): v for k, v in r.getheaders()}, r.read()
        finally:
            c.close()

    def get(self, path, **kw):
        return self.request("GET", path, **kw)

    def stop(self, sig=signal.SIGTERM, timeout=10):
        """The exit status after `sig`, or None when it did not exit within `timeout` (it is killed)."""
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            return None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
        self.log.close()
