"""numpy arrays and Pillow images as the engine's raw pixels: one of its layouts, rows of packed
pixels any distance apart. The picture's size is judged by the engine before anything is copied
or allocated for it, so that a broadcast view of billions of pixels is refused at once instead of
being copied first."""
from __future__ import annotations

import ctypes
from typing import Any, Tuple

from . import _library as L
from ._errors import TooLargeError, UnsupportedError, from_record

_LAYOUTS = {1: L.BMPDITHER_PIXELS_GRAY8, 3: L.BMPDITHER_PIXELS_RGB24, 4: L.BMPDITHER_PIXELS_RGBA32}


def check_size(width: int, height: int, options: Any) -> None:
    """Refuses a picture of width x height as the engine refuses it under these options (its
    limits are the engine's to say), before anything is copied for it."""
    if width > 0xFFFFFFFF or height > 0xFFFFFFFF:
        raise TooLargeError(f"{width:,} x {height:,} pixels: wider or taller than any picture may be",
                            L.BMPDITHER_E_TOO_LARGE)
    error = L.ErrorRecord()
    if L.lib.bmpdither_check_pixels(width, height, ctypes.byref(options), ctypes.byref(error)) != L.BMPDITHER_OK:
        raise from_record(error)


def _eight_bit_table(np: Any) -> Any:
    # 16-bit samples to 8 bits by the engine's rule for 16-bit files (rounded, 65535 -> 255)
    return ((np.arange(65536, dtype=np.uint32) * 255 + 32767) // 65535).astype(np.uint8)


def as_layout(pixels: Any, options: Any) -> Tuple[int, Any]:
    """The engine's layout for an array and the array in it: uint8, bool or uint16 samples of
    (H, W) gray, (H, W, 1), (H, W, 2) gray and alpha, (H, W, 3) RGB or (H, W, 4) RGBA. Its size
    is judged under the options (a record) first."""
    import numpy as np

    a = np.asarray(pixels)
    channels = 1 if a.ndim == 2 else a.shape[2] if a.ndim == 3 else 0
    if channels not in (1, 2, 3, 4):
        raise ValueError(f"bmpdither: pixels must be (H, W) gray, (H, W, 2) gray and alpha, (H, W, 3) RGB or "
                         f"(H, W, 4) RGBA, not of shape {a.shape}")
    if not (a.dtype in (np.uint8, np.bool_) or (a.dtype.kind == "u" and a.dtype.itemsize == 2)):
        raise TypeError(f"bmpdither: pixels must be uint8, uint16 or bool, not {a.dtype}")
    height, width = a.shape[0], a.shape[1]
    check_size(width, height, options)
    # A broadcast view's one row repeated (a row stride of 0) is converted and packed alone,
    # and given to the engine repeated, not copied whole.
    repeated = a.strides[0] == 0 and height > 1
    if repeated:
        a = a[:1]
    if a.ndim == 3 and channels == 1:
        a = a[:, :, 0]
    if a.dtype == np.bool_:
        a = a.astype(np.uint8)
        a *= 255
    elif a.dtype != np.uint8:
        a = _eight_bit_table(np)[a]
    if channels == 2:  # the engine has no gray-and-alpha layout: the gray goes to R, G and B
        rgba = np.empty((a.shape[0], width, 4), np.uint8)
        rgba[:, :, :3] = a[:, :, :1]
        rgba[:, :, 3] = a[:, :, 1]
        a, channels = rgba, 4
    # Rows may lie anywhere (any row stride, negative too) but may not overlap, but for the
    # one repeated; the pixels of a row must be packed.
    overlap = abs(a.strides[0]) < width * channels and not repeated
    if a.strides[1] != channels or (a.ndim == 3 and a.strides[2] != 1) or overlap:
        a = np.ascontiguousarray(a)
    if repeated:
        a = np.lib.stride_tricks.as_strided(a, shape=(height,) + a.shape[1:], strides=(0,) + a.strides[1:],
                                            writeable=False)
    return _LAYOUTS[channels], a


def image_pixels(image: Any) -> Any:
    """A Pillow image's pixels as an array that as_layout takes. "1", "L", "LA", "RGB", "RGBA",
    "P", "I;16" and the other 16-bit modes, "F" (Pillow's scale of 0 to 255), CMYK and the rest
    that Pillow converts to RGB or RGBA."""
    import numpy as np

    mode = image.mode
    if mode in ("1", "L", "RGB", "RGBA") or mode.startswith("I;16"):
        return np.asarray(image)
    if mode == "F":
        return np.asarray(image.convert("L"))  # as Pillow itself takes floats to 8 bits
    if mode.startswith("I"):
        raise UnsupportedError(f"Pillow mode {mode} holds integers of no fixed range: convert the image to "
                               f"'I;16' (0 to 65535) or 'L' (0 to 255) first")
    alpha = "A" in mode or "a" in mode or "transparency" in image.info
    return np.asarray(image.convert("RGBA" if alpha else "RGB"))


def as_png(pixels: Any, options: Any, dpi: Any) -> bytes:
    """The pixels (an array as image_pixels gives it) as an uncompressed PNG, with the dpi given."""
    import io

    import numpy as np
    from PIL import Image

    _, a = as_layout(pixels, options)
    mode = {1: "L", 3: "RGB", 4: "RGBA"}[1 if a.ndim == 2 else a.shape[2]]
    out = io.BytesIO()
    extra = {"dpi": dpi} if dpi else {}
    Image.fromarray(np.ascontiguousarray(a), mode).save(out, "PNG", compress_level=0, **extra)
    return out.getvalue()


def image_of_png(data: bytes) -> Any:
    """The engine's PNG output as a Pillow image: mode "1" for one bit a pixel. Its dpi is a whole
    number where the file's pixels per metre are that number's, rounded (150 dpi is 5906 a metre,
    which Pillow reads as 150.0124), as the engine itself reads them."""
    import io

    from PIL import Image

    out = Image.open(io.BytesIO(data))
    out.load()
    if "dpi" in out.info:
        out.info["dpi"] = tuple(float(round(v)) if round(round(v) / 0.0254) == round(v / 0.0254) else float(v)
                                for v in out.info["dpi"])
    return out


def two_level_image(plane: Any, like: Any) -> Any:
    """A 0/255 plane as a Pillow image of mode "1", with the resolution of `like`."""
    import numpy as np
    from PIL import Image

    height, width = plane.shape
    return _with_dpi(Image.frombytes("1", (width, height), np.packbits(plane, axis=1).tobytes()), like)


def halftone_image(result: Any, like: Any, gray_levels: bool) -> Any:
    """dither_array's result as a Pillow image with the resolution of `like`: mode "1" for black
    and white, "L" for gray levels, "P" with the palette for (indices, palette), "RGB" for colours."""
    from PIL import Image

    if isinstance(result, tuple):
        indices, palette = result
        out = Image.fromarray(indices, "L").convert("P")
        out.putpalette(palette.tobytes())
        return _with_dpi(out, like)
    if result.ndim == 3:
        return _with_dpi(Image.fromarray(result, "RGB"), like)
    if not gray_levels:
        return two_level_image(result, like)
    return _with_dpi(Image.fromarray(result, "L"), like)


def _with_dpi(out: Any, like: Any) -> Any:
    if "dpi" in like.info:
        out.info["dpi"] = like.info["dpi"]
    return out
