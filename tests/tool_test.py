"""Drives the real bmpdither binary: single files, pipes, batches with failures, options,
exit codes and messages; its output must equal the library call's.
Usage: tool_test.py BMPDITHER LIBRARY SAMPLE WORKDIR"""
import os
import pty
import shutil
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "python"))
import bmpref  # noqa: E402

check = bmpref.Checks()


def run(*args, stdin=None):
    return subprocess.run([TOOL, *args], input=stdin, capture_output=True, timeout=120)


def main():
    global TOOL
    TOOL, lib_path, sample, work = sys.argv[1:5]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    lib = bmpref.Library(lib_path)
    want_path = os.path.join(work, "by-library.bmp")
    check(lib.dither(sample, want_path) == 999, "library call")
    want = open(want_path, "rb").read()
    data = open(sample, "rb").read()

    # one file, and through pipes: --module is the library call exactly
    out = os.path.join(work, "one.bmp")
    r = run("--module", sample, out)
    check(r.returncode == 0 and r.stderr == b"" and open(out, "rb").read() == want, "single file")
    r = run("--module", "-", "-", stdin=data)
    check(r.returncode == 0 and r.stdout == want, "stdin to stdout")
    r = run("--module", sample, "-")
    check(r.returncode == 0 and r.stdout == want, "file to stdout")
    r = run("--module", "-", out, stdin=data)
    check(r.returncode == 0 and open(out, "rb").read() == want, "stdin to file")
    r = run("-", "-", stdin=b"GIF89a not a bmp")
    check(r.returncode == 1 and r.stdout == b"", "a refused pipe writes nothing to stdout")
    check(r.stderr.decode().startswith("bmpdither: -: unreadable picture (not a BMP") and r.stderr.endswith(b" file)\n"),
          f"pipe message: {r.stderr!r}")

    # failures name the file and the reason; nothing is written
    bad = os.path.join(work, "scan.bmp")
    open(bad, "wb").write(b"PK\x03\x04 this is a zip")
    r = run(bad, os.path.join(work, "never.bmp"))
    check(r.returncode == 1, "exit code 1 on a failed picture")
    not_a_picture = f"bmpdither: {bad}: unreadable picture (not a BMP"
    check(r.stderr.decode().startswith(not_a_picture), f"message: {r.stderr!r}")
    check(not os.path.exists(os.path.join(work, "never.bmp")), "no output after a failure")
    r = run(sample, os.path.join(work, "no", "such", "dir.bmp"))
    check(r.returncode == 1 and r.stderr.decode() == f"bmpdither: {os.path.join(work, 'no', 'such', 'dir.bmp')}: "
      "cannot create the output: No such file or directory\n", f"write failure: {r.stderr!r}")

    # batch: the failures are reported, the others written
    outdir = os.path.join(work, "out")
    os.makedirs(outdir)
    inputs = []
    for i in range(6):
        p = os.path.join(work, f"pic{i}.bmp")
        shutil.copy(sample, p)
        inputs.append(p)
    missing = os.path.join(work, "missing.bmp")
    r = run("--module", "-q", "-j", "3", "-o", outdir, inputs[0], bad, *inputs[1:], missing)
    check(r.returncode == 1, "batch with failures exits 1")
    lines = r.stderr.decode().splitlines()
    check(len(lines) == 2 and any(l.startswith(not_a_picture) for l in lines) and
          f"bmpdither: {missing}: cannot open the input: No such file or directory" in lines, f"batch messages: {lines}")
    check(sorted(os.listdir(outdir)) == [f"pic{i}.bmp" for i in range(6)], f"batch outputs: {os.listdir(outdir)}")
    check(all(open(os.path.join(outdir, f"pic{i}.bmp"), "rb").read() == want for i in range(6)), "batch bytes")
    r = run("-o", outdir, "-j", "2", *inputs)
    check(r.returncode == 0 and r.stderr == b"", "batch without failures exits 0, silent off a terminal")
    nowhere = os.path.join(work, "no-such-folder")
    r = run("-o", nowhere, *inputs)
    check(r.returncode == 1 and r.stderr.decode() ==
          f"bmpdither: {nowhere}: cannot use the output folder: No such file or directory\n",
          f"a missing output folder is said once, naming it: {r.stderr!r}")

    # on a terminal the batch shows a progress line
    code, seen, _ = on_a_terminal(["-j", "2", "-o", outdir, *inputs, bad], stderr_apart=False)
    check(code == 1 and b"7/7 done, 1 failed" in seen, f"progress line: {seen[-200:]!r}")

    # options
    r = run("--help")
    check(r.returncode == 0 and b"Usage:" in r.stdout and b"Exit status" in r.stdout and b"Examples" in r.stdout, "--help")
    r = run("--version")
    check(r.returncode == 0 and b"1.0.0.1" in r.stdout, "--version")
    r = run("--frobnicate", sample, out)
    check(r.returncode == 2 and r.stderr == b"bmpdither: unrecognized option '--frobnicate'\nTry 'bmpdither --help'.\n",
          f"unknown option: {r.stderr[:80]!r}")
    for args in ([], [sample], [sample, out, out], ["-o"], ["-o", outdir], ["-j", "0", sample, out], ["-j", "x", sample, out]):
        check(run(*args).returncode == 2, f"usage error for {args}")
    dash = os.path.join(work, "-dash.bmp")
    shutil.copy(sample, dash)
    r = run("--module", "--", dash, os.path.join(work, "-out.bmp"))
    check(r.returncode == 0 and open(os.path.join(work, "-out.bmp"), "rb").read() == want, "-- ends the options")

    surprises(sample, want, work)
    verbose_says_the_tone(work)
    return check.report()


def kind(path):
    """The format of a written file as Pillow reads it, with its mode and compression."""
    from PIL import Image
    with Image.open(path) as im:
        return im.format, im.mode, im.info.get("compression")


def on_a_terminal(args, stderr_apart=True):
    """Runs the tool with standard output (and unless stderr_apart, standard error) a terminal:
    its exit code, what reached the terminal and what standard error said apart."""
    r, w = os.pipe()
    pid, fd = pty.fork()
    if pid == 0:
        os.close(r)
        if stderr_apart:
            os.dup2(w, 2)
        # "@tty": the terminal's own name (/dev/pts/N), known only here
        os.execv(TOOL, [TOOL, *(os.ttyname(1) if a == "@tty" else a for a in args)])
    os.close(w)
    seen = b""
    while True:
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
    _, status = os.waitpid(pid, 0)
    err = os.read(r, 65536)
    os.close(r)
    return os.WEXITSTATUS(status), seen, err


def jobs_follow_the_affinity(d, picture):
    """The default number of jobs is the CPUs the tool may run on: with one allowed, a batch of
    two pipes opens the second only once the first is read; with two, both at once."""
    cpus = sorted(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else []
    if len(cpus) < 2:
        return  # one CPU: nothing to tell apart
    for allowed in (cpus[:1], cpus[:2]):
        where = os.path.join(d, f"affinity-{len(allowed)}")
        os.makedirs(os.path.join(where, "out"))
        first, second = os.path.join(where, "first"), os.path.join(where, "second")
        os.mkfifo(first)
        os.mkfifo(second)
        p = subprocess.Popen([TOOL, "-q", "-o", os.path.join(where, "out"), first, second],
                             preexec_fn=lambda: os.sched_setaffinity(0, allowed), stderr=subprocess.PIPE)
        fd, deadline = None, time.monotonic() + (30 if len(allowed) == 2 else 1)
        while fd is None and time.monotonic() < deadline:
            try:  # a pipe opens for writing without waiting only once a reader has it open
                fd = os.open(second, os.O_WRONLY | os.O_NONBLOCK)
            except OSError:
                time.sleep(0.02)
        check((fd is not None) == (len(allowed) == 2), f"{len(allowed)} CPUs allowed: the second pipe opened at once: {fd is not None}")
        if fd is not None:
            os.set_blocking(fd, True)
            threading.Thread(target=lambda: (os.write(fd, picture), os.close(fd)), daemon=True).start()
        open(first, "wb").write(picture)
        if fd is None:
            open(second, "wb").write(picture)
        _, err = p.communicate(timeout=60)
        check(p.returncode == 0 and len(os.listdir(os.path.join(where, "out"))) == 2,
              f"{len(allowed)} CPUs allowed: {p.returncode} {err!r}")


def verbose_says_the_tone(work):
    """-v says what --tone auto chose: the levels that became black and white (the 0.5 % points,
    counted here from the picture) and a gamma that takes the stretched median to mid-gray (118);
    the picture is the same with or without it, and without it nothing is said."""
    w, h = 160, 16
    values = [40 + x for x in range(w)] * h
    ramp = os.path.join(work, "ramp.pgm")
    open(ramp, "wb").write(b"P5 %d %d 255\n" % (w, h) + bytes(values))
    quiet, said = os.path.join(work, "ramp-quiet.png"), os.path.join(work, "ramp-said.png")
    r = run("--tone=auto", ramp, quiet)
    check(r.returncode == 0 and r.stderr == b"", f"--tone auto alone says nothing: {r.stderr!r}")
    r = run("--tone=auto", "-v", ramp, said)
    check(r.returncode == 0 and open(said, "rb").read() == open(quiet, "rb").read(), "-v changes no pixel")
    ranked, need = sorted(values), -(-len(values) // 200)
    lo, hi = ranked[need - 1], ranked[-need]
    median = ranked[(len(values) + 1) // 2 - 1]
    prefix = f"bmpdither: {ramp}: tone auto: levels {lo} to {hi} stretched to 0 to 255, gamma "
    line = r.stderr.decode()
    check(line.startswith(prefix) and line.endswith("\n") and line.count("\n") == 1, f"-v line: {line!r}")
    if line.startswith(prefix):
        gamma = float(line[len(prefix):])
        stretched = round(255 * (median - lo) / (hi - lo)) / 255
        check(abs(255 * stretched ** (1 / gamma) - 118) < 1.5, f"the gamma {gamma} takes the median to mid-gray")
    r = run("-v", ramp, said)
    check(r.returncode == 0 and r.stderr == b"", f"-v with nothing chosen says nothing: {r.stderr!r}")


def surprises(sample, want, work):
    """The tool never writes what the user did not ask for: a name of a format it cannot write,
    an output over an input, binary to a terminal and conflicting options are usage errors
    (exit 2) before anything is written; a batch keeps each picture's family of formats."""
    from PIL import Image
    d = os.path.join(work, "surprises")
    os.makedirs(d)
    src = {}
    with Image.open(sample) as im:
        for name, fmt in (("a.png", "PNG"), ("b.tif", "TIFF"), ("c.pgm", "PPM"), ("e.jpg", "JPEG")):
            src[name] = os.path.join(d, name)
            (im.convert("L") if name.endswith(".pgm") else im.convert("RGB")).save(src[name], fmt)
    src["d.bmp"] = os.path.join(d, "d.bmp")
    shutil.copy(sample, src["d.bmp"])
    before = {n: open(p, "rb").read() for n, p in src.items()}
    png, photo = src["a.png"], src["e.jpg"]
    link = os.path.join(d, "link-to-a.png")
    os.symlink("a.png", link)
    at = lambda name: os.path.join(d, name)  # noqa: E731
    writable = ".bmp, .png, .pbm, .tif, .bin, .raw or .h"
    cases = [
        # args, exit code, words the message holds, the output that must not appear
        ([png, at("b.jpg")], 2, f"b.jpg: cannot write JPEG files; name the output {writable}, or give --format", "b.jpg"),
        ([png, at("x.gif")], 2, f"cannot tell the format of '{at('x.gif')}' from its extension; name the output {writable}",
         "x.gif"),
        ([photo, photo], 2, "cannot write JPEG files", None),
        (["-f", "png", photo, photo], 2, f"{photo}: the output is one of the inputs; give --in-place to replace it", None),
        ([png, link], 2, "the output is one of the inputs", None),
        (["-f", "PNG", "-o", d, png], 2, "the output is one of the inputs", None),
        (["-d", "8", png, at("x.tif")], 2, "-d 8: TIFF is written at 1 bit per pixel only (8 bits: bmp, png, pbm, raw or c)",
         "x.tif"),
        (["-d", "2", png, at("x.pbm")], 2, "-d 2: PNM is written at 1 or 8 bits per pixel only", "x.pbm"),
        (["-d", "8", "-o", at("out"), src["b.tif"]], 2, "b.tif: -d 8: TIFF is written at 1 bit per pixel only", None),
        (["-m", "bayer8", "--serpentine", png, at("x.png")], 2,
         "--serpentine is for error diffusion, and bayer8 is an ordered method", "x.png"),
        (["-g", "luma", png, at("x.png")], 2, "--gray=luma: choose mean, rec601, rec709 or linear", "x.png"),
        (["--background", "grey", png, at("x.png")], 2, "choose white or black", "x.png"),
        (["-m", "floyd", png, at("x.png")], 2, "--method=floyd: choose module, ", "x.png"),
        (["-f", "gif", png, at("x.png")], 2,
         "--format=gif: choose auto, bmp, png, pbm, tiff, escpos, raw or c", "x.png"),
        (["-f", "jpeg", png, at("x.png")], 2, "--format=jpeg: cannot write JPEG files; choose auto, bmp, png", "x.png"),
        ([png, at("x.png"), at("y.png")], 2, "expected INPUT and OUTPUT, got 3 operands; for several inputs, give -o DIR",
         "x.png"),
        (["--max-pixels", "1000", png, at("x.png")], 1,
         "picture too large (more pixels than the limit: 256 x 192 is 49,152 pixels, the limit 1,000)", "x.png"),
    ]
    for args, code, words, absent in cases:
        r = run(*args)
        err = r.stderr.decode(errors="replace")
        check(r.returncode == code and words in err, f"{args}: exit {r.returncode}, {err!r}")
        if code == 2:
            check(err.endswith("Try 'bmpdither --help'.\n") and err.count("\n") == 2, f"{args}: one line: {err!r}")
        if absent:
            check(not os.path.exists(at(absent)), f"{args}: {absent} was written")
    check(all(open(p, "rb").read() == before[n] for n, p in src.items()), "an input was changed")

    # what is asked for is written: names in any case, a name without an extension as BMP,
    # --in-place over the input, and PNG bytes under any name with --format
    r = run("-f", "PNG", "-m", "Atkinson", "-g", "LINEAR", "--palette", "Color", png, at("asked"))
    check(r.returncode == 0 and kind(at("asked"))[0] == "PNG", f"names in any case: {r.stderr!r}")
    r = run("--module", sample, at("plain"))
    check(r.returncode == 0 and open(at("plain"), "rb").read() == want, "a name without an extension is BMP")
    r = run("-f", "png", photo, at("photo.jpg.png"))
    check(r.returncode == 0, f"JPEG to PNG: {r.stderr!r}")
    shutil.copy(photo, at("in-place.jpg"))
    r = run("--in-place", "-f", "png", at("in-place.jpg"), at("in-place.jpg"))
    check(r.returncode == 0 and kind(at("in-place.jpg"))[0] == "PNG", f"--in-place: {r.stderr!r}")

    # -o DIR keeps each picture's family; --format says else
    out = at("out")
    os.makedirs(out)
    r = run("--module", "-q", "-o", out, *(src[n] for n in sorted(src)))
    got = {n: kind(os.path.join(out, n)) for n in sorted(os.listdir(out))}
    check(r.returncode == 0 and got == {"a.png": ("PNG", "1", None), "b.tif": ("TIFF", "1", "group4"),
                                        "c.pgm": ("PPM", "L", None), "d.bmp": ("BMP", "L", 0),
                                        "e.png": ("PNG", "1", None)}, f"families kept: {got} {r.stderr!r}")
    check(open(os.path.join(out, "d.bmp"), "rb").read() == want, "a BMP in a batch is the module's")
    out2 = at("out-bmp")
    os.makedirs(out2)
    r = run("-q", "-f", "bmp", "-o", out2, src["a.png"], src["b.tif"])
    check(r.returncode == 0 and sorted(os.listdir(out2)) == ["a.bmp", "b.bmp"], f"--format in a batch: {os.listdir(out2)}")

    # a pipe in a batch is not looked at before the job reads it: its bytes are all the job's
    fifo, out3 = at("pipe.png"), at("out-pipe")
    os.mkfifo(fifo)
    os.makedirs(out3)
    feeder = threading.Thread(target=lambda: open(fifo, "wb").write(before["a.png"]), daemon=True)
    feeder.start()
    r = run("-q", "-o", out3, fifo)
    feeder.join(timeout=30)
    run(png, at("a-as.bmp"))
    check(r.returncode == 0 and open(os.path.join(out3, "pipe.bmp"), "rb").read() == open(at("a-as.bmp"), "rb").read(),
          f"a pipe in a batch: {r.stderr!r} {os.listdir(out3)}")

    # binary output to a terminal is refused, and nothing reaches it, whatever the terminal's
    # name; a name that is a pipe or a file is written
    for target in ("-", "/dev/stdout", "/dev/fd/1", "/dev/tty", "@tty"):
        for fmt in ([], ["-f", "png"]):
            code, seen, err = on_a_terminal([*fmt, png, target])
            check(code == 2 and b"will not write a picture to a terminal" in err and b"BM" not in seen and b"PNG" not in seen,
                  f"a terminal as {target} {fmt}: {code} {err!r} {seen[:40]!r}")
    r = run("-f", "png", png, "/dev/stdout")
    check(r.returncode == 0 and r.stdout.startswith(b"\x89PNG"), f"/dev/stdout a pipe: {r.returncode} {r.stderr!r}")
    jobs_follow_the_affinity(d, before["a.png"])

    # the lists come from the library
    r = run("--list-formats")
    lines = r.stdout.decode().splitlines()
    check(r.returncode == 0 and [l.split()[0] for l in lines] == ["bmp", "png", "pbm", "tiff", "jpeg", "escpos", "raw", "c"] and
          lines[4].split()[1:3] == ["read", "-"] and lines[5].split()[1:3] == ["-", "write"] and "write 1,8-bit" in lines[0],
          f"--list-formats: {lines}")
    r = run("--help")
    check(b"16777216" in r.stdout and b"--in-place" in r.stdout and b"--list-formats" in r.stdout, "--help")


if __name__ == "__main__":
    sys.exit(main())
