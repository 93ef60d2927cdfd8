"""Drives `bmpdither serve` over 127.0.0.1: the bytes of every render equal the tool's for the
same options, the lists equal the tool's, ETags, every way out of the root gets the one 404,
malformed requests get 4xx or a closed connection while the server keeps answering, stalled
clients neither hold up a render nor stay past the timeout, an oversized upload is refused
before it is sent, and SIGTERM lets the renders in flight finish.
Usage: serve_test.py BMPDITHER SAMPLE WORKDIR"""
import os
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "python"))
import bmpref  # noqa: E402
from bmpserve import Server  # noqa: E402

from PIL import Image  # noqa: E402

check = bmpref.Checks()


def tool(*args, stdin=None):
    return subprocess.run([TOOL, *args], input=stdin, capture_output=True, timeout=60)


def query(items):
    return "&".join(k if v is None else f"{k}={urllib.parse.quote(v, safe='')}" for k, v in items)


def tool_args(items):
    return [f"--{k}" if v is None else f"--{k}={v}" for k, v in items]


def make_root(root, sample):
    os.makedirs(os.path.join(root, "frames"))
    os.makedirs(os.path.join(root, "sub"))
    shutil.copy(sample, os.path.join(root, "chart.bmp"))
    w, h = 320, 200
    photo = Image.new("RGB", (w, h))
    photo.putdata([((x * 255) // w, (y * 255) // h, ((x ^ y) * 7) & 255) for y in range(h) for x in range(w)])
    photo.save(os.path.join(root, "photo.jpg"), quality=90)
    photo.save(os.path.join(root, "sub", "photo.png"))
    rgba = photo.convert("RGBA")
    rgba.putalpha(Image.linear_gradient("L").resize((w, h)))
    rgba.save(os.path.join(root, "alpha.png"))
    for i, name in enumerate(["c.png", "a.png", "b.bmp"]):
        Image.new("L", (16 + i, 8), 60 * i).save(os.path.join(root, "frames", name))
    open(os.path.join(root, "frames", "notes.txt"), "w").write("not a picture\n")
    photo.save(os.path.join(root, "frames", ".hidden.png"))
    photo.save(os.path.join(root, ".secret.png"))
    open(os.path.join(root, "text.txt"), "w").write("hello\n")
    outside = os.path.join(os.path.dirname(root), "outside.png")
    photo.save(outside)
    os.symlink(outside, os.path.join(root, "out.png"))
    os.symlink("/etc", os.path.join(root, "etc"))


def byte_equality(s, root):
    cases = [
        [],
        [("levels", "4")],
        [("levels", "16"), ("format", "png")],
        [("colors", "bwr"), ("format", "png")],
        [("colors", "acep7"), ("method", "atkinson"), ("serpentine", None)],
        [("colors", "#000000,#ffffff,#ff0000=#cc0000")],
        [("device", "thermal-58mm"), ("format", "escpos")],
        [("device", "waveshare-7in3-acep7"), ("format", "png")],
        [("device", "waveshare-4in2-gray4"), ("format", "raw")],
        [("device", "waveshare-2in13-bwr"), ("format", "c"), ("planes", None)],
        [("device", "inkplate-6"), ("format", "pbm")],
        [("resize", "200x100"), ("fit", "cover"), ("gravity", "top-left")],
        [("resize", "150x150"), ("fit", "contain"), ("gravity", "bottom"), ("pad", "#ff0000"), ("format", "tiff")],
        [("resize", "100x"), ("method", "bluenoise"), ("invert", None), ("dpi", "300")],
        [("levels", "3"), ("format", "pbm"), ("gamma", "1.5"), ("brightness", "+10"), ("sharpen", None)],
        [("method", "module"), ("gray", "mean"), ("depth", "8"), ("format", "bmp")],
        [("crop", "50x40+10+5"), ("rotate", "90"), ("format", "png")],
    ]
    types = {"png": "image/png", "bmp": "image/bmp", "pbm": "image/x-portable-bitmap", "tiff": "image/tiff",
             "escpos": "application/octet-stream", "raw": "application/octet-stream", "c": "text/x-c"}
    for picture in ["chart.bmp", "photo.jpg", "alpha.png", "sub/photo.png"]:
        for items in cases:
            want = tool(*tool_args(items), os.path.join(root, picture), "-")
            status, headers, body = s.get(f"/render/{picture}?{query(items)}")
            what = f"GET {picture} {items}"
            check(want.returncode == 0, f"{what}: the tool: {want.stderr!r}")
            check(status == 200 and body == want.stdout, f"{what}: {status}, {len(body)} bytes, the tool's {len(want.stdout)}")
            fmt = dict(items).get("format", "bmp")
            kind = types[fmt]
            if fmt == "pbm" and body[:2] == b"P5":
                kind = "image/x-portable-graymap"
            if fmt == "pbm" and body[:2] == b"P6":
                kind = "image/x-portable-pixmap"
            check(headers.get("content-type") == kind, f"{what}: content type {headers.get('content-type')}")
    # uploads: the same bytes as the tool reading the picture from standard input
    for picture, items in [("photo.jpg", [("device", "waveshare-7in3-acep7"), ("format", "png")]),
                           ("alpha.png", [("levels", "4"), ("background", "black")]), ("chart.bmp", [])]:
        data = open(os.path.join(root, picture), "rb").read()
        want = tool(*tool_args(items), "-", "-", stdin=data)
        status, _, body = s.request("POST", f"/render?{query(items)}", body=data)
        check(status == 200 and body == want.stdout, f"POST {picture} {items}: {status}")


def lists(s):
    def names(*args, skip_indented=True):
        out = tool(*args).stdout.decode().splitlines()
        return [l.split()[0] for l in out if l.strip() and not l.startswith("#") and not (skip_indented and l[0] == " ")]
    import json
    for route, args in [("/methods", ["--list-methods"]), ("/formats", ["--list-formats"]),
                        ("/colors", ["--list-colors"]), ("/devices", ["--list-devices"])]:
        status, headers, body = s.get(route)
        got = [item["name"] for item in json.loads(body)] if status == 200 else None
        check(status == 200 and headers.get("content-type") == "application/json", f"{route}: {status}")
        check(got == names(*args), f"{route}: {got} against the tool's {names(*args)}")
    status, _, _ = s.get("/health")
    check(status == 200, "health")


def etags(s, root):
    status, headers, body = s.get("/render/photo.jpg?levels=4")
    tag = headers.get("etag", "")
    check(status == 200 and tag.startswith('"'), f"an ETag: {tag!r}")
    status, headers, body = s.get("/render/photo.jpg?levels=4", headers={"If-None-Match": tag})
    check(status == 304 and body == b"" and headers.get("etag") == tag, f"If-None-Match: {status}")
    status, _, _ = s.get("/render/photo.jpg?levels=4", headers={"If-None-Match": f'"x", W/{tag}'})
    check(status == 304, f"a list with the weak form: {status}")
    status, h2, _ = s.get("/render/photo.jpg?levels=8", headers={"If-None-Match": tag})
    check(status == 200 and h2.get("etag") != tag, "other options, another ETag")
    path = os.path.join(root, "photo.jpg")
    st = os.stat(path)
    os.utime(path, ns=(st.st_atime_ns, st.st_mtime_ns + 10**9))
    status, h3, _ = s.get("/render/photo.jpg?levels=4", headers={"If-None-Match": tag})
    check(status == 200 and h3.get("etag") != tag, "a changed file, another ETag")


def raw(port, data, timeout=5):
    """The response's first line (b"" for a connection closed without one)."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as c:
        try:
            c.sendall(data)
        except (BrokenPipeError, ConnectionResetError):
            pass
        got = b""
        try:
            while b"\r\n" not in got:
                part = c.recv(65536)
                if not part:
                    break
                got += part
        except (ConnectionResetError, socket.timeout):
            pass
        return got.split(b"\r\n")[0]


def traversal(s):
    missing = s.get("/render/no-such-picture.png")
    check(missing[0] == 404, f"a missing file: {missing[0]}")
    forms = ["/render/../etc/passwd", "/render/%2e%2e/etc/passwd", "/render/..%2fetc%2fpasswd", "/render/%2E%2E%2F..%2Fetc/passwd",
             "/render//etc/passwd", "/render/%2fetc/passwd", "/render/sub/../chart.bmp", "/render/./chart.bmp",
             "/render/out.png", "/render/etc/passwd", "/render/chart.bmp%00.png", "/render/chart.bmp%00",
             "/render/.secret.png", "/render/%2esecret.png", "/render/sub", "/render/sub/", "/render/chart.bmp/",
             "/render/sub%2f..%2f..%2fetc/passwd", "/render/..%5c..%5cetc/passwd", "/render/%zz", "/render/",
             "/frame/..", "/frame/%2e%2e/", "/frame/sub/..", "/frame/etc", "/frame/nothing", "/frame/frames/.hidden.png",
             "/frame/.", "/render/frames/.hidden.png", "/other", "/render"[:-1]]
    for form in forms:
        got = s.get(form)
        check(got[0] == 404 and got[2] == missing[2], f"{form}: {got[0]} {got[2]!r}")
    # the same through a raw socket, where no client library tidies the path
    for form in ["/render/../../../etc/passwd", "/render/x/../../../../etc/passwd"]:
        check(raw(s.port, f"GET {form} HTTP/1.1\r\nHost: x\r\n\r\n".encode()).startswith(b"HTTP/1.1 404"), f"raw {form}")
    status, _, body = s.get("/render/text.txt")
    check(status == 415, f"a file that is no picture: {status} {body!r}")


def frames(s):
    got = []
    for _ in range(4):
        status, headers, body = s.get("/frame/frames?format=png")
        got.append((status, headers.get("x-picture")))
    check(got == [(200, "a.png"), (200, "b.bmp"), (200, "c.png"), (200, "a.png")], f"frames in turn: {got}")


def malformed(s):
    port = s.port
    cases = {
        "garbage line": b"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03garbage\r\n\r\n",
        "no target": b"GET\r\n\r\n",
        "no version": b"GET /health\r\n\r\n",
        "HTTP/0.9": b"GET /health HTTP/0.9\r\n\r\n",
        "HTTP/9.9": b"GET /health HTTP/9.9\r\nHost: x\r\n\r\n",
        "1 MB header": b"GET /health HTTP/1.1\r\nHost: x\r\nX-Big: " + b"a" * (1 << 20) + b"\r\n\r\n",
        "10,000 headers": b"GET /health HTTP/1.1\r\nHost: x\r\n" + b"".join(b"X-%d: y\r\n" % i for i in range(10000)) + b"\r\n",
        "100 KB target": b"GET /render/" + b"a" * 100000 + b" HTTP/1.1\r\nHost: x\r\n\r\n",
        "no Host": b"GET /health HTTP/1.1\r\n\r\n",
        "header without a colon": b"GET /health HTTP/1.1\r\nHost: x\r\nNoColonHere\r\n\r\n",
        "space before the colon": b"GET /health HTTP/1.1\r\nHost : x\r\n\r\n",
        "NUL in the line": b"GET /he\x00alth HTTP/1.1\r\nHost: x\r\n\r\n",
        "a bare CR": b"GET /health HTTP/1.1\rHost: x\r\n\r\n",
        "bad escape in the path": b"GET /render/%zzchart.bmp HTTP/1.1\r\nHost: x\r\n\r\n",
        "bad escape in the query": b"GET /render/chart.bmp?levels=%g4 HTTP/1.1\r\nHost: x\r\n\r\n",
        "encoded NUL in the query": b"GET /render/chart.bmp?levels=4%00 HTTP/1.1\r\nHost: x\r\n\r\n",
        "lying Content-Length": b"POST /render HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nBM1234",
        "negative Content-Length": b"POST /render HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n\r\n",
        "Content-Length not a number": b"POST /render HTTP/1.1\r\nHost: x\r\nContent-Length: ten\r\n\r\n",
        "Content-Length overflowing": b"POST /render HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999999999999999\r\n\r\n",
        "two Content-Lengths": b"POST /render HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nContent-Length: 5\r\n\r\nabcde",
        "bad chunk size": b"POST /render HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nab\r\n0\r\n\r\n",
        "unknown transfer coding": b"POST /render HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n\r\nabc",
        "an empty upload": b"POST /render HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n",
        "a damaged picture": b"POST /render HTTP/1.1\r\nHost: x\r\nContent-Length: 20\r\n\r\n\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDRxxxx",
        "unknown method": b"BREW /render/chart.bmp HTTP/1.1\r\nHost: x\r\n\r\n",
        "asterisk target": b"OPTIONS * HTTP/1.1\r\nHost: x\r\n\r\n",
        "absolute target": b"GET http://evil/render/../etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n",
        "unknown option": b"GET /render/chart.bmp?output-dir=/tmp HTTP/1.1\r\nHost: x\r\n\r\n",
        "file-reading option": b"GET /render/chart.bmp?devices-file=/etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n",
        "limit-lifting option": b"GET /render/chart.bmp?max-pixels=99999999999 HTTP/1.1\r\nHost: x\r\n\r\n",
        "bad value": b"GET /render/chart.bmp?levels=abc HTTP/1.1\r\nHost: x\r\n\r\n",
        "unknown device": b"GET /render/chart.bmp?device=toaster HTTP/1.1\r\nHost: x\r\n\r\n",
        "bad colours": b"GET /render/chart.bmp?colors=%23zzzzzz HTTP/1.1\r\nHost: x\r\n\r\n",
        "value on a flag": b"GET /render/chart.bmp?invert=maybe HTTP/1.1\r\nHost: x\r\n\r\n",
        "200 query items": b"GET /render/chart.bmp?" + b"&".join([b"levels=4"] * 200) + b" HTTP/1.1\r\nHost: x\r\n\r\n",
        "POST to a file": b"POST /render/chart.bmp HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n",
    }
    for what, data in cases.items():
        line = raw(port, data)
        # a version this server does not speak is told so (505), as HTTP has it
        version = what.startswith("HTTP/") and line.startswith(b"HTTP/1.1 505")
        ok = line == b"" or (line.startswith(b"HTTP/1.") and line[9:10] == b"4") or version
        check(ok, f"{what}: {line!r}")
        check(s.get("/health", timeout=5)[0] == 200, f"after {what}, the server answers")
    check(s.proc.poll() is None, "the server is still running")


def stalled(tool_path, root):
    with Server(tool_path, "--root", root, "--timeout", "2", "-q") as s:
        conns = []
        for i in range(200):
            c = socket.create_connection(("127.0.0.1", s.port), timeout=10)
            c.sendall(b"GET /render/chart.bmp HTTP/1.1\r\nHost: x\r\n")  # and never the end of the headers
            conns.append(c)
        start = time.monotonic()
        status, _, body = s.get("/render/photo.jpg?levels=4", timeout=10)
        took = time.monotonic() - start
        check(status == 200 and took < 2, f"a render beside 200 stalled clients: {status} in {took:.2f} s")
        # each is cut off once silent for the timeout
        deadline = time.monotonic() + 8
        closed = 0
        for c in conns:
            c.settimeout(max(0.1, deadline - time.monotonic()))
            try:
                while c.recv(4096) != b"":  # whatever comes before the end
                    pass
                closed += 1
            except ConnectionResetError:
                closed += 1
            except socket.timeout:
                pass
            c.close()
        check(closed == 200, f"stalled clients cut off after the timeout: {closed} of 200")
        # one that drips a byte of its headers every 0.3 s is cut off too, the timeout after it came
        with socket.create_connection(("127.0.0.1", s.port), timeout=1) as c:
            start = time.monotonic()
            cut = None
            c.sendall(b"GET /health HTTP/1.1\r\nHost: x\r\n")
            while cut is None and time.monotonic() - start < 8:
                try:
                    c.sendall(b"X")
                    c.settimeout(0.3)
                    if c.recv(4096) == b"":
                        cut = time.monotonic() - start
                except socket.timeout:
                    pass
                except (BrokenPipeError, ConnectionResetError):
                    cut = time.monotonic() - start
            check(cut is not None and 1.5 < cut < 5, f"a dripping client cut off after {cut} s")
        check(s.get("/health")[0] == 200, "the server answers after")


def oversized_upload(tool_path):
    with Server(tool_path, "--max-upload", "1048576", "-q") as s:
        for expect in [b"", b"Expect: 100-continue\r\n"]:
            with socket.create_connection(("127.0.0.1", s.port), timeout=5) as c:
                c.sendall(b"POST /render HTTP/1.1\r\nHost: x\r\nContent-Length: 104857600\r\n" + expect + b"\r\n")
                got = c.recv(65536)  # nothing of the body sent: the answer comes first
                check(got.startswith(b"HTTP/1.1 413") and b'"code": 413' in got, f"413 before the body ({expect!r}): {got[:60]!r}")
        # a body sent in chunks past the limit is cut off
        with socket.create_connection(("127.0.0.1", s.port), timeout=5) as c:
            c.sendall(b"POST /render HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n")
            chunk = b"%x\r\n" % 65536 + b"B" * 65536 + b"\r\n"
            cut = False
            try:
                for _ in range(40):
                    c.sendall(chunk)
                got = c.recv(100)
                cut = got == b"" or got.startswith(b"HTTP/1.1 4")
            except (BrokenPipeError, ConnectionResetError):
                cut = True
            check(cut, "a chunked upload past the limit is cut off")
        check(s.get("/health")[0] == 200, "the server answers after")
    # the bodies held at once are those of the renders running and waiting, two a CPU
    with Server(tool_path, "--max-upload", "1000", "-q") as s:
        held = []
        for _ in range(2 * len(os.sched_getaffinity(0))):
            c = socket.create_connection(("127.0.0.1", s.port), timeout=5)
            c.sendall(b"POST /render HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n")
            held.append(c)
        time.sleep(0.2)
        line = raw(s.port, b"POST /render HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n")
        check(line.startswith(b"HTTP/1.1 503"), f"an upload past the bodies held: {line!r}")
        for c in held:
            c.close()
        time.sleep(0.2)
        line = raw(s.port, b"POST /render HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\n\r\nabcd")
        check(line.startswith(b"HTTP/1.1 415"), f"an upload once they are gone: {line!r}")


def shutdown(tool_path, root):
    big = os.path.join(root, "big.png")
    img = Image.effect_noise((2400, 1800), 80).convert("RGB")
    img.save(big)
    want = tool("--method=stucki", "--colors=acep7", big, "-").stdout
    s = Server(tool_path, "--root", root, "-q")
    # as many renders as the server takes at once (one a CPU running, as many waiting; past
    # that it answers 503), the upload among them
    results = [None] * min(8, 2 * len(os.sched_getaffinity(0)) - 1)

    def fetch(i):
        try:
            results[i] = s.get("/render/big.png?method=stucki&colors=acep7", timeout=60) + (time.monotonic(),)
        except OSError as e:
            results[i] = (str(e), None, None, 0)
    # An upload half sent when the signal comes is in flight whatever the machine's speed: it
    # must be read to its end and answered.
    body = open(big, "rb").read()
    half_sent, signalled, upload = threading.Event(), threading.Event(), [b""]

    def post():
        try:
            with socket.create_connection(("127.0.0.1", s.port), timeout=30) as c:
                c.sendall(b"POST /render?method=stucki&colors=acep7 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                          b"Content-Length: %d\r\n\r\n" % len(body) + body[:1000])
                half_sent.set()
                signalled.wait(10)
                c.sendall(body[1000:])
                while chunk := c.recv(1 << 16):
                    upload[0] += chunk
        except OSError as e:
            upload[0] = str(e).encode()
        half_sent.set()
    threads = [threading.Thread(target=fetch, args=(i,)) for i in range(len(results))] + [threading.Thread(target=post)]
    for t in threads:
        t.start()
    half_sent.wait(10)
    time.sleep(0.1)
    start = time.monotonic()
    s.proc.send_signal(signal.SIGTERM)
    signalled.set()
    try:
        code = s.proc.wait(10)
    except subprocess.TimeoutExpired:
        code = s.stop(signal.SIGKILL)
    for t in threads:
        t.join(30)
    check(code == 0 and time.monotonic() - start < 10, f"SIGTERM: exit status {code}")
    check(all(r is not None and r[0] == 200 and r[2] == want for r in results),
          f"the renders in flight finished: {[r[0] if r else None for r in results]}")
    head, _, rendered = upload[0].partition(b"\r\n\r\n")
    check(head.startswith(b"HTTP/1.1 200") and rendered == want,
          f"the upload in flight at SIGTERM was answered: {head[:40]!r}, {len(rendered)} bytes")
    try:
        socket.create_connection(("127.0.0.1", s.port), timeout=1).close()
        check(False, "no connections after the exit")
    except OSError:
        pass
    s.log.close()


def quiet(tool_path, root):
    with Server(tool_path, "--root", root) as s:
        s.get("/health")
        s.get("/render/chart.bmp?levels=4")
        time.sleep(0.1)
        log = s.text().decode()
        check('"GET /render/chart.bmp?levels=4 HTTP/1.1" 200 ' in log and "127.0.0.1 - - [" in log, f"log lines: {log!r}")
    with Server(tool_path, "--root", root, "-q") as s:
        s.get("/health")
        r = tool("serve", "--listen", f"127.0.0.1:{s.port}")  # its port is its own
        check(r.returncode == 1 and r.stderr.decode() == f"bmpdither: cannot listen on 127.0.0.1:{s.port}: "
              "Address already in use\n", f"a port in use: {r.returncode} {r.stderr!r}")
        time.sleep(0.1)
        lines = s.text().decode().splitlines()
        check(len(lines) == 1 and lines[0].startswith("bmpdither: serving on"), f"-q: {lines!r}")


def usage():
    r = tool("serve", "--levels=1")
    check(r.returncode == 2 and b"levels=1" in r.stderr, f"a bad default: {r.returncode} {r.stderr!r}")
    r = tool("serve", "--output-dir=/tmp")
    check(r.returncode == 2, f"a tool option that is not a picture option: {r.returncode}")
    r = tool("serve", "--listen", "localhost")
    check(r.returncode == 2, f"a bad address: {r.returncode}")


def main():
    global TOOL
    TOOL, sample, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    root = os.path.join(work, "root")
    make_root(root, sample)
    usage()
    with Server(TOOL, "--root", root, "-q") as s:
        byte_equality(s, root)
        lists(s)
        etags(s, root)
        traversal(s)
        frames(s)
        malformed(s)
    stalled(TOOL, root)
    oversized_upload(TOOL)
    quiet(TOOL, root)
    shutdown(TOOL, root)
    return check.report()


if __name__ == "__main__":
    sys.exit(main())
