"""Drives the real bmpdither binary: single files, pipes, batches with failures, options,
exit codes and messages; its output must equal the library call's.
Usage: tool_test.py BMPDITHER LIBRARY SAMPLE WORKDIR"""
import os
import pty
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "python"))
import bmpref  # noqa: E402

failures = []
checks = 0


def check(cond, what):
    global checks
    checks += 1
    if not cond:
        failures.append(what)


def run(*args, stdin=None):
    return subprocess.run([TOOL, *args], input=stdin, capture_output=True)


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

    # one file, and through pipes
    out = os.path.join(work, "one.bmp")
    r = run(sample, out)
    check(r.returncode == 0 and r.stderr == b"" and open(out, "rb").read() == want, "single file")
    r = run("-", "-", stdin=data)
    check(r.returncode == 0 and r.stdout == want, "stdin to stdout")
    r = run(sample, "-")
    check(r.returncode == 0 and r.stdout == want, "file to stdout")
    r = run("-", out, stdin=data)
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
    r = run("-q", "-j", "3", "-o", outdir, inputs[0], bad, *inputs[1:], missing)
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
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(TOOL, [TOOL, "-j", "2", "-o", outdir, *inputs, bad])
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
    check(os.WEXITSTATUS(status) == 1 and b"7/7 done, 1 failed" in seen, f"progress line: {seen[-200:]!r}")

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
    r = run("--", dash, os.path.join(work, "-out.bmp"))
    check(r.returncode == 0 and open(os.path.join(work, "-out.bmp"), "rb").read() == want, "-- ends the options")

    return bmpref.report(checks, failures)


if __name__ == "__main__":
    sys.exit(main())
