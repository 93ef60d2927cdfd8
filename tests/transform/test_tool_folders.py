"""Folders as the tool's inputs: `-o OUT IN_DIR` takes the pictures in the folder, skipping
other files with one note each; -r takes its folders too, under the same paths in OUT; two
inputs with one output name are both named."""
import numpy as np
import pytest
from PIL import Image


def tree(root, files):
    """Files under root: a name ending .png or .jpg is a picture Pillow writes, others text."""
    for name in files:
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        if name.endswith((".png", ".jpg")):
            Image.fromarray(np.full((6, 9), 90, np.uint8)).save(path)
        else:
            path.write_text("not a picture\n")


def listing(root):
    return sorted(str(p.relative_to(root)) for p in root.rglob("*") if p.is_file())


CASES = [
    # files in IN, options, the outputs in OUT, the notes (paths relative to IN)
    (["a.png", "b.jpg", "notes.txt", "sub/c.png"], [], ["a.png", "b.png"],
     ["notes.txt: skipped: not a picture", "sub: skipped: a folder (-r takes the pictures in folders too)"]),
    (["a.png", "sub/c.png", "sub/deeper/d.jpg", "sub/deeper/e.txt", ".hidden.png"], ["-r"],
     ["a.png", "sub/c.png", "sub/deeper/d.png"], ["sub/deeper/e.txt: skipped: not a picture"]),
    (["a.png"], ["-r", "-f", "pbm"], ["a.pbm"], []),
]


@pytest.mark.parametrize("files, options, outputs, notes", CASES)
def test_a_folder_gives_its_pictures(tool, tmp_path, files, options, outputs, notes):
    src, out = tmp_path / "in", tmp_path / "out"
    tree(src, files)
    out.mkdir()
    r = tool(*options, "-o", out, src)
    assert listing(out) == outputs
    assert r.stderr.decode().splitlines() == [f"bmpdither: {src}/{n}" for n in notes]
    for name in outputs:
        with Image.open(out / name) as im:
            assert im.size == (9, 6)


def test_the_output_folder_inside_the_input_folder_is_not_read(tool, tmp_path):
    src = tmp_path / "in"
    tree(src, ["a.png", "sub/b.png"])
    out = src / "dithered"
    out.mkdir()
    for _ in range(2):  # the second run finds the first one's outputs in its input folder
        r = tool("-r", "-f", "pbm", "-o", out, src)
        assert r.stderr == b"" and listing(out) == ["a.pbm", "sub/b.pbm"]


def test_two_inputs_with_one_output_name_are_both_named(tool, tmp_path):
    src, out = tmp_path / "in", tmp_path / "out"
    tree(src, ["photo.jpg", "photo.png"])
    out.mkdir()
    r = tool("-o", out, src, check=False)
    assert r.returncode == 1 and listing(out) == ["photo.png"]
    assert r.stderr.decode().splitlines() == [
        f"bmpdither: {src}/photo.png: {out}/photo.png is the output of {src}/photo.jpg too; this one is not written"]


@pytest.mark.parametrize("options, words", [
    (["-r", "IN", "x.png"], "-r takes the pictures of folders into -o DIR"),
    (["-o", "OUT", "IN"], "no pictures in"),
])
def test_folder_refusals(tool, tmp_path, options, words):
    (tmp_path / "IN").mkdir()
    (tmp_path / "OUT").mkdir()
    (tmp_path / "IN" / "readme.txt").write_text("x")
    r = tool(*[str(tmp_path / o) if o in ("IN", "OUT") else o for o in options], check=False)
    assert r.returncode == 2 and words in r.stderr.decode(), r.stderr
