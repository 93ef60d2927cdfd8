"""The picture stages from Python: size and placement against Pillow's ImageOps, tone against its
definition, devices, resolution, the printer's format, and Pillow images in and out."""
import io

import numpy as np
import pytest
from PIL import Image, ImageOps

import bmpdither


def png(array, **save):
    out = io.BytesIO()
    Image.fromarray(array).save(out, "PNG", **save)
    return out.getvalue()


def opened(data):
    im = Image.open(io.BytesIO(data))
    im.load()
    return im


@pytest.mark.parametrize("size, box, centering, gravity", [
    ((64, 40), (50, 50), (0.5, 0.5), "center"), ((30, 80), (40, 20), (0, 0), "top-left"),
    ((61, 37), (37, 61), (1, 1), "bottom-right"),
])
def test_contain_is_imageops_pad(size, box, centering, gravity):
    white = np.full(size[::-1], 255, np.uint8)
    out = opened(bmpdither.dither_bytes(png(white), resize=box, pad="black", gravity=gravity, method="threshold",
                                        format="png"))
    theirs = np.asarray(ImageOps.pad(Image.fromarray(white), box, color=0, centering=centering))
    assert np.array_equal(np.asarray(out.convert("L")), np.where(theirs >= 128, 255, 0))


def test_a_side_left_out_follows_the_picture_and_the_dpi_follows_the_size():
    out = opened(bmpdither.dither_bytes(png(np.zeros((300, 400), np.uint8), dpi=(300, 300)), resize=(200, None),
                                        format="png"))
    assert out.size == (200, 150) and tuple(round(v) for v in out.info["dpi"]) == (150, 150)


def test_crop_and_rotate_move_the_picture():
    pic = np.zeros((40, 60), np.uint8)
    pic[5:15, 10:14] = 255
    out = opened(bmpdither.dither_bytes(png(pic), crop=(10, 5, 30, 20), rotate=90, method="threshold", format="png"))
    assert np.array_equal(np.asarray(out.convert("L")), np.rot90(np.where(pic[5:25, 10:40] >= 128, 255, 0), k=-1))


@pytest.mark.parametrize("options, curve", [
    ({"gamma": 2.0}, lambda v: v ** 0.5),
    ({"brightness": 20}, lambda v: min(1.0, v + 0.2)),  # ImageMagick's rule, its slope 1 without contrast
])
def test_tone_follows_its_definition(options, curve):
    for level in (64, 128, 192):
        flat = np.full((80, 80), level, np.uint8)
        plane = bmpdither.dither_array(flat, method="floyd-steinberg", gray="mean", **options)
        want = np.floor(curve(level / 255) * 255 + 0.5)
        assert abs((plane == 255).mean() * 255 - want) < 2.5, (options, level)


def test_devices_set_size_resolution_and_format():
    photo = png((np.indices((480, 640)).sum(axis=0) % 256).astype(np.uint8))
    out = opened(bmpdither.dither_bytes(photo, device="thermal-58mm", format="png"))
    assert out.size == (384, 288) and tuple(round(v) for v in out.info["dpi"]) == (203, 203)
    out = opened(bmpdither.dither_bytes(photo, device="THERMAL-58MM", dpi=300, resize=(200, None), format="png"))
    assert out.size == (200, 150) and tuple(round(v) for v in out.info["dpi"]) == (300, 300)
    printer = bmpdither.dither_bytes(photo, device="thermal-58mm", format="escpos")
    assert printer[:5] == b"\x1b@\x1dv0" and printer[6:10] == bytes([48, 0, 255, 0])  # 48 bytes a row, 255 rows a band
    panel = opened(bmpdither.dither_bytes(photo, device="waveshare-7in5-gray4", format="png"))
    assert panel.size == (800, 480) and set(np.unique(np.asarray(panel.convert("L")))) == {0, 85, 170, 255}


def test_dither_image_takes_the_stages():
    im = Image.fromarray((np.indices((300, 400)).sum(axis=0) % 256).astype(np.uint8))
    im.info["dpi"] = (300, 300)
    out = bmpdither.dither_image(im, resize=(200, None), method="atkinson")
    assert out.mode == "1" and out.size == (200, 150) and out.info["dpi"] == (150, 150)
    same = opened(bmpdither.dither_bytes(png(np.asarray(im), dpi=(300, 300)), resize=(200, None), method="atkinson",
                                         format="png"))
    assert np.array_equal(np.asarray(out), np.asarray(same))
    # without a size option, the image's own size and dpi, tone included
    toned = bmpdither.dither_image(im, gamma=2.0, method="floyd-steinberg")
    assert toned.size == (400, 300) and toned.info["dpi"] == (300, 300)
    assert np.asarray(toned).mean() > np.asarray(bmpdither.dither_image(im, method="floyd-steinberg")).mean() + 0.1
    with pytest.raises(bmpdither.OptionError, match="rotate"):
        bmpdither.dither_image(im, rotate=45)


@pytest.mark.parametrize("options, mode", [({"levels": 4}, "L"), ({"colors": "bwr"}, "P"),
                                           ({"colors": "bwr", "rgb": True}, "RGB")])
def test_dither_image_with_stages_keeps_the_levels_and_the_palette(options, mode):
    # a picture whose left half is pure red, its right half a gray ramp: the red stays the
    # palette's red, and the image is the engine's own output for the same job
    rgb = np.zeros((120, 160, 3), np.uint8)
    rgb[:, :80] = (255, 0, 0)
    rgb[:, 80:] = np.linspace(0, 255, 80, dtype=np.uint8)[None, :, None]
    im = Image.fromarray(rgb)
    out = bmpdither.dither_image(im, resize=(80, None), method="bayer8", **options)
    assert out.mode == mode and out.size == (80, 60)
    same = opened(bmpdither.dither_bytes(png(rgb), resize=(80, None), method="bayer8", format="png",
                                         **{k: v for k, v in options.items() if k != "rgb"}))
    assert np.array_equal(np.asarray(out.convert("RGB")), np.asarray(same.convert("RGB")))
    if "colors" in options:
        assert (np.asarray(out.convert("RGB"))[:, :36] == (255, 0, 0)).all()
        assert {tuple(c) for c in np.asarray(out.convert("RGB")).reshape(-1, 3)} == {(0, 0, 0), (255, 255, 255),
                                                                                     (255, 0, 0)}


def upright_twin(data):
    """A photo or TIFF with an orientation, as Pillow shows it, saved losslessly as PNG (Pillow
    turns a TIFF by its tag as it loads it, a JPEG by exif_transpose)."""
    im = opened(data)
    shown = ImageOps.exif_transpose(im) if im.format == "JPEG" else im
    return png(np.asarray(shown.convert("RGB"))), shown.size


def stored_with_orientation(fmt, orientation):
    y, x = np.mgrid[0:41, 0:67]
    rgb = np.stack([x * 255 // 66, y * 255 // 40, (x * 7 + y * 13) % 256], axis=2).astype(np.uint8)
    rgb[12:20, 15:22] = (250, 20, 30)  # a red patch off the centre, for the attention crop
    out = io.BytesIO()
    if fmt == "JPEG":
        exif = Image.Exif()
        exif[0x0112] = orientation
        Image.fromarray(rgb).save(out, "JPEG", quality=92, exif=exif)
    else:
        Image.fromarray(rgb).save(out, "TIFF", tiffinfo={274: orientation})
    return out.getvalue()


# Every orientation of a JPEG and a TIFF gives the halftone of its upright twin, whatever the
# stages after it: a crop and a rotation (which see the picture as shown), the attention crop
# (which looks at it as shown), a palette's colours and a quarter turn (the picture held in
# colour once).
@pytest.mark.parametrize("fmt", ["JPEG", "TIFF"])
@pytest.mark.parametrize("orientation", range(1, 9))
@pytest.mark.parametrize("options", [
    {"crop": "30x20+5+3", "rotate": 90},
    {"resize": "30x30", "fit": "cover", "gravity": "attention"},
    {"colors": "acep7", "rotate": 270, "method": "atkinson"},
], ids=["crop-rotate", "attention", "palette-rotate"])
def test_an_oriented_picture_gives_the_halftone_of_its_upright_twin(fmt, orientation, options):
    if not bmpdither.formats()[fmt][0]:
        pytest.skip(f"built without {fmt}")
    data = stored_with_orientation(fmt, orientation)
    twin, size = upright_twin(data)
    assert size == ((41, 67) if orientation >= 5 else (67, 41))
    ours, theirs = (np.asarray(opened(bmpdither.dither_bytes(d, format="png", **options)).convert("RGB"))
                    for d in (data, twin))
    assert np.array_equal(ours, theirs)
