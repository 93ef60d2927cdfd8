"""The options' names and types, written by tools/make-option-types.py from the engine's
option table (src/engine/OptionRows.h): do not edit. Each call's **options are typed by
these (with the package's own in _options); the engine checks their values by the same
table. A str is also taken for every option: the tool's text for it ("384x", "#fff")."""
from __future__ import annotations

from typing import Any, Optional, Sequence, Tuple, TypedDict, Union


class PixelTable(TypedDict, total=False):
    """The table's options of every call: halftoning, levels, colours and tone."""

    # the halftoning method (--list-methods describes them); default floyd-steinberg
    method: str
    # error diffusion: rows alternate direction
    serpentine: bool
    # colour to gray (linear: luminance in linear light, dithered there; mean: (b+g+r)/3, the module's;
    # rec601, rec709: luma); default linear
    gray: str
    # N gray levels (default 2); level k is the gray round(255 k / (N - 1)) (2 to 256)
    levels: int
    # dither to a palette: a preset (--list-colors shows them) or a comma list of #rrggbb colours, each
    # may be MEASURED=NATIVE (the colour the panel shows, then the one written)
    colors: Union[str, Sequence[Any]]
    # where a palette's nearest colour is chosen (oklab and srgb choose only: the error is still measured
    # in light, and a choice more than 1.1 times as far in light as the nearest there gives way to it);
    # default linear
    match: str
    # a palette's colours its inks cannot mix (map: moved into the inks' gamut, lightness and hue kept;
    # clip: each channel clamped only); default map
    gamut: str
    # the share of the error passed on, or for ordered methods the spread of the map (0 to 1); default 1
    strength: float
    # swap black and white (and reverse gray levels)
    invert: bool
    # what transparent pixels show; default white
    background: str
    # refuse pictures of more than N pixels (default 4294967296, and for compressed data at most
    # max(16777216, 1024 per byte))
    max_pixels: int
    # most threads for one picture; 0: the CPUs the process may run on (0 to 4294967295); default 0
    threads: int
    # stretch the 0.5 % and 99.5 % points to black and white
    normalize: bool
    # auto: normalize, and a gamma that puts the picture's median at mid-gray (what converters call auto
    # tone; given beside --gamma, both apply); default given
    tone: str
    # an unsharp mask (a Gaussian of 1 pixel) of AMOUNT (1 when given alone) (0 to 10); default 0
    sharpen: float
    # percent, as ImageMagick's -brightness-contrast (-100 to 100); default 0
    brightness: float
    # percent, as ImageMagick's -brightness-contrast (-100 to 100); default 0
    contrast: float
    # out = in^(1/G): above 1 brightens the midtones (0.01 to 100); default 1
    gamma: float
    # make up for dots that spread by P % at 50 % gray (0 to 25); default 0
    dot_gain: float

class PictureTable(TypedDict, total=False):
    """The table's options of whole pictures: size, placement, device, resolution."""

    # the resolution written, in dots per inch (BMP, PNG, TIFF; default: the input's own, else 72 in BMP
    # and TIFF) (1 to 1000000)
    dpi: int
    # cut out W x H pixels at (X, Y) first (each part may be a length: 10mm, 2.5cm, 1in)
    crop: Union[str, Tuple[int, int, int, int]]
    # fit the picture to W x H pixels (384x: 384 wide, the height following; x480: 480 high), in linear
    # light; a side may be a length (50mmx, 2.5cm, 1in) at --dpi, the device's or the picture's resolution
    resize: Union[str, Tuple[Optional[int], Optional[int]]]
    # how the picture goes onto both sides (contain: padded; cover: cut; fill: stretched; none: not
    # scaled; auto: contain, or the device's fit); default auto
    fit: str
    # contain's padding: white, black, #rrggbb or #rgb; default white
    pad: Union[str, Tuple[int, int, int]]
    # where the picture sits when padded or cut (attention: the window with the most detail where it is
    # cut, as libvips's attention crop); default attention
    gravity: str
    # the resampling filter (nearest for pixel art); default lanczos
    filter: str
    # turn clockwise after fitting (sideways panels); default 0
    rotate: int
    # the size, fit, rotation, gray levels or palette, and resolution of a printer or panel (options given
    # beside it win; --list-devices shows them); default none
    device: str

class FileTable(TypedDict, total=False):
    """The table's options of files: a format, a depth, the readers' rules."""

    # 8-bit palette pictures (colour: the palette's colours give the gray; index: the index is the gray
    # level, the module's rule); default colour
    palette: str
    # raw and C header outputs of black, white and one colour (bwr, bwy): two 1-bit planes, black then
    # colour
    planes: bool
    # what a set bit is in raw and C header outputs of black and white, and planes (ink: black is 1;
    # paper: white is 1); default ink
    set_bits: str
    # bits per pixel (default: the format's own, 8 for BMP, else 1); levels and colours get the fewest
    # that hold them
    depth: int
    # the output format (default: by the output's extension, else BMP); default auto
    format: str
    # ESC/POS: lines fed after the picture, past the tear bar (default 4) (0 to 255)
    feed: int
    # ESC/POS: cut the paper after the feed (GS V)
    cut: bool
    # refuse a damaged picture the reader would repair (a JPEG's extraneous bytes, a bad Huffman code);
    # else it is read, with one warning line in the reader's words
    strict: bool
