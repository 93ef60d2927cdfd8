"""The options: what each call's signature lists, values refused with the package's own error
before they reach the engine's record, values taken, and the defaults the signatures show."""
import ctypes
import inspect
import pathlib

import numpy as np
import pytest

import bmpdither
from bmpdither import _library, _options

PICTURE = np.zeros((4, 4), np.uint8)

REFUSED = [
    ("invert", "maybe"), ("invert", 1), ("invert", 0), ("serpentine", "often"), ("serpentine", 1.0),
    ("depth", True), ("depth", 8.0), ("depth", "3"), ("threads", False), ("threads", -1), ("threads", 2 ** 32),
    ("max_pixels", -1), ("max_pixels", 2 ** 64), ("max_pixels", 1e9), ("depth", 2 ** 31), ("depth", 3),
    ("depth", -1), ("dpi", -1), ("dpi", 2000000), ("dpi", 300.0), ("dpi", True),
    ("method", 3), ("method", b"atkinson"), ("method", "bayer8\0junk"), ("method", "nonesuch"),
    ("gray", "purple"), ("gray", True), ("palette", "rgb"), ("background", "grey"), ("format", "gif"),
    ("format", 2),
    ("resize", 384), ("resize", (384,)), ("resize", (None, None)), ("resize", (0, 0)), ("resize", (-1, 10)),
    ("resize", (384.0, None)), ("resize", "384y"), ("resize", (2 ** 32, None)), ("resize", (2 ** 21, None)),
    ("crop", (0, 0, 10)), ("crop", (0, 0, 0, 10)), ("crop", (-1, 0, 5, 5)), ("crop", "10x10+0"),
    ("fit", "stretch"), ("gravity", "up"), ("filter", "cubic"), ("device", "nonesuch"), ("rotate", 45),
    ("rotate", 90.0), ("pad", "purple"), ("pad", "#12345"), ("pad", (256, 0, 0)), ("pad", (True, 0, 0)),
    ("gamma", "two"), ("gamma", float("nan")), ("gamma", 0.001), ("gamma", True), ("brightness", 101),
    ("contrast", -200), ("sharpen", 11), ("dot_gain", 30), ("normalize", 1),
]


@pytest.mark.parametrize("name,value", REFUSED)
def test_refused_with_the_packages_error(name, value):
    """Whether Python or the engine refuses it (depth=3 fits the field), it is an OptionError."""
    with pytest.raises(bmpdither.OptionError) as e:
        bmpdither.dither_bytes(b"", **{name: value})
    assert isinstance(e.value, ValueError) and isinstance(e.value, bmpdither.Error) and e.value.code == 9
    assert name in str(e.value)


def test_unknown_names_list_the_known_ones():
    with pytest.raises(bmpdither.OptionError, match="atkinson") as e:
        bmpdither.dither_array(PICTURE, method="atkinsn")
    assert "bayer8" in str(e.value)
    with pytest.raises(bmpdither.OptionError, match="rec709"):
        bmpdither.dither_array(PICTURE, gray="rec710")


@pytest.mark.parametrize("name,value", [
    ("invert", True), ("invert", np.bool_(True)), ("serpentine", np.bool_(False)), ("method", "ATKINSON"),
    ("gray", "Rec601"), ("threads", np.int64(2)), ("max_pixels", np.uint64(2 ** 40)), ("max_pixels", 2 ** 64 - 1),
    ("method", None), ("invert", None), ("gamma", 1.5), ("gamma", np.float32(2)), ("brightness", -20),
    ("contrast", 35.5), ("sharpen", 1), ("normalize", True), ("dot_gain", np.int64(10)),
    # the tool's text for each, as every front end takes it
    ("invert", "no"), ("serpentine", "yes"), ("gamma", "2"), ("method", "Atkinson"), ("levels", "4"),
])
def test_taken(name, value):
    assert bmpdither.dither_array(PICTURE, **{name: value}).shape == (4, 4)


def test_numbers_reach_the_record_unchanged():
    o = _options.record(_options.FILE, {"max_pixels": 2 ** 64 - 1, "threads": 2 ** 32 - 1, "depth": 1,
                                        "invert": True, "method": "jarvis"}, "test")
    assert (o.max_pixels, o.threads, o.depth, o.invert) == (2 ** 64 - 1, 2 ** 32 - 1, 1, 1)
    assert o.method == list(bmpdither.methods()).index("jarvis")
    assert o.size == ctypes.sizeof(_library.Options)
    o = _options.record(_options.FILE, {"resize": (384, None), "crop": (1, 2, 30, 40), "pad": "#102030", "rotate": 270,
                                        "fit": "cover", "gamma": 2.2, "device": "thermal-58mm"}, "test")
    assert (o.resize_width, o.resize_height, o.crop_x, o.crop_y, o.crop_width, o.crop_height) == (384, 0, 1, 2, 30, 40)
    assert (o.pad, o.rotate, o.gamma) == (0x1102030, 270, 2.2)
    assert o.fit == _library.number_of("fit", "cover") and o.device == _library.number_of("device", "thermal-58mm") > 0
    for white in ("white", "WHITE", "#fff", (255, 255, 255)):
        assert _options.record(_options.FILE, {"pad": white}, "test").pad == 0, white  # the record's default
    assert _options.record(_options.FILE, {"pad": (0, 0, 0)}, "test").pad == 0x1000000


def test_signatures_list_each_calls_options():
    file_options = set(inspect.signature(bmpdither.dither_file).parameters) - {"src", "dst"}
    pixel_options = set(inspect.signature(bmpdither.dither_array).parameters) - {"pixels"}
    image_options = set(inspect.signature(bmpdither.dither_image).parameters) - {"image"}
    assert file_options == set(bmpdither.FileOptions.__annotations__)
    assert pixel_options == set(bmpdither.PixelOptions.__annotations__) and pixel_options < image_options < file_options
    assert image_options == set(bmpdither.ImageOptions.__annotations__)
    assert {"format", "depth", "palette", "planes", "strict", "set_bits", "feed", "cut"} == file_options - image_options
    assert {"resize", "crop", "fit", "gravity", "pad", "filter", "rotate", "device", "dpi"} == image_options - pixel_options
    assert {"gamma", "brightness", "contrast", "normalize", "sharpen", "dot_gain"} <= pixel_options
    assert set(inspect.signature(bmpdither.dither_bytes).parameters) - {"data"} == file_options
    for p in list(inspect.signature(bmpdither.dither_file).parameters.values())[2:]:
        assert p.kind == p.KEYWORD_ONLY and p.annotation is not p.empty, p
    assert "method: str = 'floyd-steinberg'" in str(inspect.signature(bmpdither.dither_file))
    with pytest.raises(TypeError, match="unexpected keyword argument 'format'"):
        bmpdither.dither_array(PICTURE, format="png")


def test_the_defaults_shown_are_the_ones_a_call_gets():
    """Each default a signature shows gives the record a call that leaves the option out gets;
    the package's own defaults (Floyd-Steinberg, linear gray, palette colours) differ from the
    engine's (the module's behaviour) in those three fields alone."""
    left_out = _options.record(_options.FILE, {}, "test")
    for name, parameter in inspect.signature(bmpdither.dither_file).parameters.items():
        if parameter.kind != parameter.KEYWORD_ONLY:
            continue
        o = _options.record(_options.FILE, {name: parameter.default}, "test")
        assert bytes(o) == bytes(left_out), name
    engine = _library.new_options()
    differ = [name for name, _ in _library.Options._fields_ if getattr(engine, name) != getattr(left_out, name)]
    assert differ == ["method", "gray", "palette", "gravity"]


def test_public_names():
    assert all(hasattr(bmpdither, name) for name in bmpdither.__all__)
    public = {n for n, v in vars(bmpdither).items()
              if not n.startswith("_") and (inspect.isfunction(v) or inspect.isclass(v))
              and getattr(v, "__module__", "").startswith("bmpdither")}
    assert public <= set(bmpdither.__all__)
    assert (pathlib.Path(bmpdither.__file__).parent / "py.typed").exists()
