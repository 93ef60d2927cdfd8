"""The pictures the stages make, through the tool under resource limits as tests/hostile_test.py
runs it: every size a job would make judged before its work (quick refusals, "too large", both
sizes named), the stages' memory following the output and not the source, a write past the
file size limit a failed write, and control bytes kept from the terminal."""
import os
import resource
import struct
import subprocess
import zlib

import numpy as np
import pytest
from PIL import Image

CPU_SECONDS = 10
ADDRESS_SPACE = 1 << 30


def limited(path, *arguments, address_space=ADDRESS_SPACE, file_size=None):
    """The tool under a CPU and an address-space limit (and a file size limit): its exit code, its
    peak resident memory in bytes and what it said."""
    def limits():
        resource.setrlimit(resource.RLIMIT_CPU, (CPU_SECONDS, CPU_SECONDS))
        resource.setrlimit(resource.RLIMIT_AS, (address_space, address_space))
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        if file_size is not None:
            resource.setrlimit(resource.RLIMIT_FSIZE, (file_size, file_size))

    p = subprocess.Popen([path, *map(str, arguments)], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                         preexec_fn=limits)
    err = p.stderr.read().decode(errors="replace")
    _, status, usage = os.wait4(p.pid, 0)
    return os.waitstatus_to_exitcode(status), usage.ru_maxrss * 1024, err


@pytest.fixture(scope="module")
def tool_path(request):
    return request.config.getoption("--tool")


def bmp(path, width, height, value=128):
    """A 24-bit BMP of one gray."""
    row = (3 * width + 3) // 4 * 4
    data = (bytes([value]) * (3 * width)).ljust(row, b"\0") * height
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", 54 + len(data), 0, 0, 54))
        f.write(struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 11811, 11811, 0, 0))
        f.write(data)
    return path


# name, input size, options, the size in the reason
STAGE_CASES = [
    ("2^40 pixels from one", (1, 1), ["--resize=1048576x1048576"], "1,048,576 x 1,048,576"),
    ("past --max-pixels", (1, 1), ["--max-pixels=100", "--resize=1000x1000"], "1,000 x 1,000"),
    ("100 x 100 to 100000 x 100000", (100, 100), ["--resize=100000x100000"], "100,000 x 100,000"),
    ("one side, the other past a side's limit", (1, 2000), ["--resize=1048576x"], "1,048,576 x 2,097,152,000"),
    ("padding past the streamed limit", (1, 1), ["--resize=70000x70000", "--fit=none"], "70,000 x 70,000"),
    ("cover, then turned", (3, 2), ["--resize=100000x50000", "--fit=cover", "--rotate=90"], "100,000 x 50,000"),
    ("a crop resized", (8, 8), ["--crop=1x1+2+2", "--resize=90000x90000", "--fit=fill"], "90,000 x 90,000"),
    ("a device past --max-pixels", (2, 2), ["--device=thermal-58mm", "--max-pixels=1000"], "384 x 384"),
    ("a devices file's row", (1, 1), ["--device=wall", "--devices-file=DEVICES"], "1,048,576 x 1,048,576"),
]


@pytest.mark.parametrize("name,size,options,made", STAGE_CASES, ids=[c[0] for c in STAGE_CASES])
def test_what_the_stages_make_is_judged_before_their_work(tool_path, tmp_path, name, size, options, made):
    src = bmp(tmp_path / "in.bmp", *size)
    devices = tmp_path / "devices.txt"
    devices.write_text("wall  1048576x1048576  fill  0  bw  300  a wall of paper\n")
    options = [o.replace("DEVICES", str(devices)) for o in options]
    code, rss, err = limited(tool_path, *options, src, tmp_path / "out.png")
    assert code == 1, err
    assert "too large" in err and made in err and f"{size[0]} x {size[1]} pixels" in err, err
    assert rss < 64 << 20, f"{rss >> 20} MiB before the refusal"
    assert sorted(os.listdir(tmp_path)) == ["devices.txt", "in.bmp"], "no output, no temporary"


@pytest.mark.parametrize("options,holder", [
    (["--resize=65536x65536", "--fit=none", "--rotate=90", "-f", "png"], "rotation"),
    (["--resize=60000x60000", "--fit=none", "--normalize", "-f", "png"], "normalized"),
    (["--resize=40000x40000", "--fit=none", "--rotate=180", "-c", "acep7", "-f", "png"], "rotation"),
])
def test_a_stage_that_holds_the_picture_asks_the_memory_budget(tool_path, tmp_path, options, holder):
    code, rss, err = limited(tool_path, *options, bmp(tmp_path / "in.bmp", 1, 1), tmp_path / "out.png")
    assert code == 1 and "too large" in err and holder in err and "MiB" in err, err
    assert "out of memory" not in err


def tall_png(path, width, height):
    """An 8-bit gray PNG whose rows grow darker down the picture (a few hundred kilobytes)."""
    chunk = lambda kind, data: struct.pack(">I", len(data)) + kind + data + struct.pack(  # noqa: E731
        ">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    z = zlib.compressobj(9)
    data = b"".join(z.compress(b"\0" + bytes([255 - y * 255 // height]) * width) for y in range(height)) + z.flush()
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", data) + chunk(b"IEND", b""))
    return path


def test_a_reduction_holds_what_its_output_needs(tool_path, tmp_path):
    """2000 x 40000 to 16000 x 40 once held 2.2 GB of window; its rows are now averaged before
    the filter (memory follows the output) and the result is that of a narrow strip of the same
    picture, whose window is small enough to filter directly."""
    src = tall_png(tmp_path / "tall.png", 2000, 40000)
    wide, narrow = tmp_path / "wide.png", tmp_path / "narrow.png"
    code, rss, err = limited(tool_path, "--resize=16000x40", "--fit=fill", "-l", "256", "-m", "threshold", src, wide)
    assert code == 0, err
    assert rss < 96 << 20, f"peak {rss >> 20} MiB"
    strip = tmp_path / "strip.png"
    with Image.open(src) as im:
        im.crop((0, 0, 20, 40000)).save(strip)
    code, _, err = limited(tool_path, "--resize=20x40", "--fit=fill", "-l", "256", "-m", "threshold", strip, narrow)
    assert code == 0, err
    with Image.open(wide) as a, Image.open(narrow) as b:
        a, b = np.asarray(a, np.int16), np.asarray(b, np.int16)
    assert a.shape == (40, 16000) and b.shape == (40, 20)
    assert np.abs(a[:, 100] - b[:, 10]).max() <= 1 and np.abs(a[:, 8000] - b[:, 10]).max() <= 1
    assert b[0, 10] > 200 > 40 > b[-1, 10], "light at the top, dark at the bottom"


def test_an_output_far_wider_than_its_input(tool_path, tmp_path):
    """A 64 x 65536 BMP to 1048576 x 2 once mapped 64 GiB: its rows are averaged on the input's
    side and the bands after the stages are of the output's width."""
    code, rss, err = limited(tool_path, "--resize=1048576x2", "--fit=fill", bmp(tmp_path / "k.bmp", 64, 65536),
                             tmp_path / "wide.png")
    assert code == 0, err
    assert rss < 512 << 20, f"peak {rss >> 20} MiB"


def test_a_write_past_the_file_size_limit_is_a_failed_write(tool_path, tmp_path):
    src = bmp(tmp_path / "in.bmp", 1000, 1000)
    code, _, err = limited(tool_path, "-l", "256", src, tmp_path / "out.bmp", file_size=64 << 10)
    assert code == 1, f"exit {code}: {err}"
    assert "File too large" in err and "out.bmp" in err, err
    assert sorted(os.listdir(tmp_path)) == ["in.bmp"], "the temporary is removed"


def test_control_bytes_never_reach_the_terminal(tool, tmp_path):
    # a devices file's row with one is refused, the byte shown escaped; a tab is a blank
    devices = tmp_path / "devices.txt"
    devices.write_bytes(b"shelf  296x128  contain  0  bwr  112  price\x1b[2J labels\r\n")
    r = tool("--devices-file", devices, "--list-devices", check=False)
    assert r.returncode == 2 and b"line 1: the line holds a control byte (\\x1b)" in r.stderr, r.stderr
    assert b"\x1b" not in r.stderr + r.stdout
    devices.write_bytes(b"shelf\t296x128 contain 0 bwr 112 price\tlabels\n")
    listed = tool("--devices-file", devices, "--list-devices").stdout
    assert next(l for l in listed.splitlines() if l.startswith(b"shelf")).endswith(b"112   price labels"), listed
    src = tmp_path / "a\x1b[31m.bmp"
    bmp(src, 2, 2)
    r = tool("--resize=1048576x1048576", src, tmp_path / "out.png", check=False)
    assert r.returncode == 1 and b"a\\x1b[31m.bmp" in r.stderr and b"\x1b" not in r.stderr, r.stderr
