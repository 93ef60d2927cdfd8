"""Runs every hostile picture of fuzz/make_hostile.py through the tool under resource limits, and
a stream of 600 MB of zeros through its standard input. Each must be read or refused as its
manifest says (never refused for want of memory, never killed), and no run may take more memory
than the engine's budget, max(256 MiB, 1024 x the input's size), plus the program's own.

The limits are far above what a sound reader needs (10 s of CPU where it needs well under one,
4 GiB of address space), so that the test catches the quadratic and gigabyte cases and not
small changes of speed; the table it prints is the measurement (docs/performance.md).
Usage: hostile_test.py TOOL WORKDIR
"""
import os
import resource
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz"))
import make_hostile  # noqa: E402

CPU_SECONDS = 10
ADDRESS_SPACE = 4 << 30
PROGRAM_OWN = 48 << 20  # the tool, its libraries and threads before any picture
MiB = 1 << 20


def budget(size):
    return max(256 * MiB, 1024 * size)


def limits():
    resource.setrlimit(resource.RLIMIT_CPU, (CPU_SECONDS, CPU_SECONDS))
    resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE, ADDRESS_SPACE))
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def run(argv, stdin=subprocess.DEVNULL):
    """The exit status, standard error, CPU seconds and peak RSS (bytes) of one run."""
    p = subprocess.Popen(argv, stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, preexec_fn=limits)
    err = p.stderr.read().decode("utf-8", "replace")
    _, status, usage = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)
    return p.returncode, err.strip(), usage.ru_utime + usage.ru_stime, usage.ru_maxrss * 1024


def judge(name, size, expected, rc, err, cpu, rss, out):
    problems = []
    if rc < 0:
        problems.append(f"killed by signal {-rc} after {cpu:.1f} s of CPU")
    elif "memory" in err.lower() and "more memory than" not in err:
        problems.append(f"refused for want of memory: {err}")
    elif expected == "ok" and (rc != 0 or not os.path.exists(out)):
        problems.append(f"expected to be read, got {rc}: {err}")
    elif expected.startswith("refused"):
        words = expected.split(":", 1)[1].strip()
        if rc != 1 or words not in err:
            problems.append(f"expected a refusal saying '{words}', got {rc}: {err}")
        elif os.path.exists(out):
            problems.append("refused, yet an output was written")
    if rss > budget(size) + PROGRAM_OWN:
        problems.append(f"peak RSS {rss / MiB:.0f} MiB, above {budget(size) / MiB:.0f} MiB + the program's own")
    return [f"{name}: {p}" for p in problems]


def formats_read(tool):
    version = subprocess.run([tool, "--version"], capture_output=True, text=True, check=True).stdout
    return version.split("Formats read:")[1].split(";")[0]


def main():
    tool, work = sys.argv[1:3]
    shutil.rmtree(work, ignore_errors=True)
    files = os.path.join(work, "files")
    make_hostile.main(files)
    reads = formats_read(tool)
    failures = []
    print(f"{'picture':46} {'bytes':>8} {'result':>8} {'CPU s':>6} {'RSS MiB':>8}")
    for line in open(os.path.join(files, "manifest.txt"), encoding="utf-8"):
        name, size, expected = line.rstrip("\n").split("\t")
        size = int(size)
        fmt = {".jpg": "JPEG", ".tif": "TIFF", ".png": "PNG"}[os.path.splitext(name)[1]]
        if fmt not in reads:
            print(f"{name:46} skipped: this build reads no {fmt}")
            continue
        out = os.path.join(work, "out.bmp")
        if os.path.exists(out):
            os.remove(out)
        rc, err, cpu, rss = run([tool, "-q", os.path.join(files, name), out])
        print(f"{name:46} {size:8} {('ok' if rc == 0 else f'exit {rc}'):>8} {cpu:6.2f} {rss / MiB:8.1f}")
        failures += judge(name, size, expected, rc, err, cpu, rss, out)
    # Standard input: judged by its first bytes, not read whole first: a signature of no
    # format, and a BMP signature whose headers say it cannot be read (an info header size
    # of 0, a negative width), each followed by 600 MB of zeros.
    bmp_head = b"BM" + struct.pack("<IHHI", 0, 0, 0, 54) + struct.pack("<IiiHHIIiiII", 40, -4, 4, 1, 24, 0, 0, 0, 0, 0, 0)
    for what, head, expected in (("zeros", b"", "refused: not a"), ("BM and zeros", b"BM", "refused: unknown info header size"),
                                 ("a BMP of negative width", bmp_head, "refused: negative width")):
        first = os.path.join(work, "head.bin")
        open(first, "wb").write(head)
        feeder = subprocess.Popen(["sh", "-c", 'cat "$0" && head -c 600M /dev/zero', first], stdout=subprocess.PIPE)
        out = os.path.join(work, "out.bmp")
        if os.path.exists(out):
            os.remove(out)
        rc, err, cpu, rss = run([tool, "-q", "-", out], stdin=feeder.stdout)
        feeder.stdout.close()
        feeder.wait()
        print(f"{'standard input: ' + what:46} {600 << 20:8} {f'exit {rc}':>8} {cpu:6.2f} {rss / MiB:8.1f}")
        failures += judge(f"standard input, {what}", 0, expected, rc, err, cpu, rss, out)
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
