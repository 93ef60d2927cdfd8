"""Load on `bmpdither serve` beside a Pillow server doing the same job: REQUESTS requests from
THREADS client threads for a 12-Mpx JPEG to an 800 x 480 panel (cover, Floyd-Steinberg, 1-bit
PNG), each server on 127.0.0.1 with the same cores. Prints the throughput and each server's peak
resident memory (VmHWM), and checks that every answer is the same and, for bmpdither, the
tool's bytes. A benchmark, not a test:

    /usr/bin/python3 bench/serve_load.py build/bmpdither [REQUESTS [THREADS]]

The Pillow server is http.server's ThreadingHTTPServer over pillow_device.cover (ImageOps.fit,
convert("1")), as a small web app of one's own would write it."""
import hashlib
import http.client
import os
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "python"))
import pillow_device  # noqa: E402
from bmpserve import Server  # noqa: E402

from PIL import Image  # noqa: E402

WIDTH, HEIGHT = 800, 480


def make_photo(path):
    w, h = 4000, 3000  # 12 Mpx
    base = Image.linear_gradient("L").resize((w, h)).convert("RGB")
    noise = Image.effect_noise((w, h), 40).convert("RGB")
    Image.blend(base, noise, 0.35).save(path, quality=90)


def load(port, path, requests, threads):
    """(seconds, {digest: count}, failures)"""
    lock = threading.Lock()
    left = [requests]
    digests, failures = {}, []

    def worker():
        while True:
            with lock:
                if left[0] == 0:
                    return
                left[0] -= 1
            c = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
            try:
                c.request("GET", path)
                r = c.getresponse()
                body = r.read()
                with lock:
                    if r.status != 200:
                        failures.append(r.status)
                    d = hashlib.sha256(body).hexdigest()
                    digests[d] = digests.get(d, 0) + 1
            except OSError as e:
                with lock:
                    failures.append(str(e))
            finally:
                c.close()

    start = time.monotonic()
    pool = [threading.Thread(target=worker) for _ in range(threads)]
    for t in pool:
        t.start()
    for t in pool:
        t.join()
    return time.monotonic() - start, digests, failures


def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")  # utime + stime


def peak_rss_mib(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmHWM:"):
            return int(line.split()[1]) / 1024
    return float("nan")


PILLOW_SERVER = r'''
import http.server, io, sys, urllib.parse
sys.path.insert(0, sys.argv[1])
import pillow_device
root, w, h = sys.argv[2], int(sys.argv[3]), int(sys.argv[4])

class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        out = io.BytesIO()
        out.name = "picture.png"  # Pillow's format by the name
        name = urllib.parse.unquote(self.path.split("?")[0][len("/render/"):])
        pillow_device.cover(f"{root}/{name}", out, w, h)
        body = out.getvalue()
        self.send_response(200)
        self.send_header("Content-Type", "image/png")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass

server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
'''


def main():
    tool = sys.argv[1]
    requests = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    threads = int(sys.argv[3]) if len(sys.argv) > 3 else 16
    with tempfile.TemporaryDirectory() as root:
        photo = os.path.join(root, "photo.jpg")
        make_photo(photo)
        options = ["--resize", f"{WIDTH}x{HEIGHT}", "--fit", "cover", "--format", "png"]
        want = subprocess.run([tool, *options, photo, "-"], capture_output=True, check=True).stdout
        print(f"{requests} requests from {threads} threads, a 12-Mpx JPEG to {WIDTH}x{HEIGHT}, {os.cpu_count()} CPUs, "
              f"load average {os.getloadavg()[0]:.1f}")

        with Server(tool, "--root", root, "-q") as s:
            took, digests, failures = load(s.port, f"/render/photo.jpg?resize={WIDTH}x{HEIGHT}&fit=cover&format=png",
                                           requests, threads)
            rss, cpu = peak_rss_mib(s.proc.pid), cpu_seconds(s.proc.pid)
        same = list(digests) == [hashlib.sha256(want).hexdigest()]
        print(f"bmpdither serve: {requests / took:7.2f} requests/s ({took:.2f} s), peak RSS {rss:.0f} MiB, "
              f"{cpu / requests * 1000:.0f} ms of CPU a request, "
              f"{'all the tool' + chr(39) + 's bytes' if same and not failures else f'FAILED {failures[:3]} {len(digests)} kinds'}")
        bmp_rate = requests / took

        pillow = subprocess.Popen([sys.executable, "-c", PILLOW_SERVER, HERE, root, str(WIDTH), str(HEIGHT)],
                                  stdout=subprocess.PIPE, text=True)
        try:
            port = int(pillow.stdout.readline())
            took, digests, failures = load(port, "/render/photo.jpg", requests, threads)
            rss, cpu = peak_rss_mib(pillow.pid), cpu_seconds(pillow.pid)
        finally:
            pillow.terminate()
            pillow.wait()
        print(f"Pillow server:   {requests / took:7.2f} requests/s ({took:.2f} s), peak RSS {rss:.0f} MiB, "
              f"{cpu / requests * 1000:.0f} ms of CPU a request, "
              f"{'all the same' if len(digests) == 1 and not failures else f'FAILED {failures[:3]}'}")
        print(f"bmpdither serve / Pillow: {bmp_rate / (requests / took):.1f}x")


if __name__ == "__main__":
    main()
