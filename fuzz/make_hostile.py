"""Writes small hostile pictures: files of a few bytes to a few hundred kilobytes that cost a
naive reader seconds of CPU or gigabytes of memory (progressive JPEG scans and coefficients,
single-strip and huge-tile TIFFs, samples and rows that make big buffers, interlaced 16-bit
PNGs), each with the outcome the engine must give: "ok" (read) or "refused" with the words its
reason must hold. Deterministic, made by hand from the formats' definitions.

Usage: make_hostile.py OUTDIR           writes OUTDIR/NAME.{jpg,tif,png} and OUTDIR/manifest.txt
       (imported by tests/hostile_test.py, which runs each through the tool under limits)
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from handmade import (gray_png, huge_tiles, interlaced_zeros, jpeg, jpeg_in_tiff, many_samples,  # noqa: E402
                      planar, png_chunk, progressive_empty_scans, progressive_valid_scans, single_strip_deflate,
                      sos, tiles_sharing_one_stream, wide_rgb)

# --- The set: name, bytes, and the outcome


def cases():
    """(name, make, expected): expected is "ok", or "refused: WORDS" (the reason holds WORDS)."""
    return [
        # item 6: CPU per scan
        ("jpeg-progressive-10000-empty-scans", lambda: progressive_empty_scans(4096, 4096, 10000),
         "refused: progression"),
        ("jpeg-progressive-26500-empty-scans-16384", lambda: progressive_empty_scans(16384, 16384, 26500),
         "refused: more memory than"),
        ("jpeg-progressive-880-valid-scans", lambda: progressive_valid_scans(4096, 4096, 880),
         "refused: scans"),
        ("jpeg-progressive-60-valid-scans", lambda: progressive_valid_scans(4096, 4096, 60), "ok"),
        # fewer scans than the limit, each a pass over a picture four times as large
        ("jpeg-progressive-8192-99-valid-scans", lambda: progressive_valid_scans(8192, 8192, 99),
         "refused: more scans than its size allows"),
        # item 7: memory per pixel
        ("jpeg-progressive-cmyk-4096-no-data", lambda: progressive_empty_scans(4096, 4096, 1, components=4),
         "refused: progression"),
        ("jpeg-progressive-cmyk-16384-comments",
         lambda: jpeg(True, 16384, 16384, 4, sos(1, 1, 63, 0, 0), comment_bytes=263000), "refused: more memory than"),
        ("jpeg-baseline-no-data", lambda: jpeg(False, 4096, 4096, 1, sos(1, 0, 63, 0, 0)),
         "refused: Corrupt JPEG data"),
        # item 8: time per strip
        ("tiff-single-strip-256x65536", lambda: single_strip_deflate(256, 65536), "ok"),
        ("tiff-single-strip-16x1048576", lambda: single_strip_deflate(16, 1048576), "ok"),
        ("tiff-jpeg-98-empty-scans", lambda: jpeg_in_tiff(2048, 2048, progressive_empty_scans(2048, 2048, 98)),
         "refused: progression"),
        ("tiff-jpeg-90-valid-scans", lambda: jpeg_in_tiff(2048, 2048, progressive_valid_scans(2048, 2048, 90)),
         "ok"),
        ("tiff-jpeg-8192-98-valid-scans", lambda: jpeg_in_tiff(8192, 8192, progressive_valid_scans(8192, 8192, 98)),
         "refused: more JPEG scans than its size allows"),
        # 65,536 tiles of 16 x 16 that share one stream of 99 scans: libtiff's 100 a stream, many streams
        ("tiff-jpeg-tiles-sharing-99-scans", lambda: tiles_sharing_one_stream(4096, 4096, 16, progressive_valid_scans(16, 16, 98)),
         "refused: more JPEG scans than its size allows"),
        # item 7 inside a TIFF: libjpeg keeps a progressive strip's coefficients too
        ("tiff-jpeg-progressive-8192", lambda: jpeg_in_tiff(8192, 8192, progressive_valid_scans(8192, 8192, 2)), "ok"),
        # read as rows, a picture costs its coefficients and no plane: 512 MiB here, at the edge
        # of this file's budget, so judged by its peak RSS alone
        ("tiff-jpeg-progressive-16384", lambda: jpeg_in_tiff(16384, 16384, progressive_valid_scans(16384, 16384, 2)),
         "any"),
        ("tiff-jpeg-26500-empty-scans-16384",
         lambda: jpeg_in_tiff(16384, 16384, progressive_empty_scans(16384, 16384, 26500)), "refused: more memory than"),
        # item 9: buffers per tile, sample and row
        ("tiff-16x16-tiles-4096x6080", lambda: huge_tiles(16, 16, 4096, 6080), "any"),
        ("tiff-16x16-tiles-65536x65536", lambda: huge_tiles(16, 16, 65536, 65536), "any"),
        ("tiff-rgb-60-samples", lambda: many_samples(4096, 200, 60), "any"),
        ("tiff-rgb-1048576x16", lambda: wide_rgb(1048576, 16), "ok"),
        ("png-interlaced-rgba16-4096", lambda: interlaced_zeros(4096, 4096), "ok"),
        # damage that a reader of its chunks or samples alone takes for a picture
        ("png-iend-cut-to-its-header", lambda: gray_png(64, 48, end=png_chunk(b"IEND", b"")[:8]),
         "refused: ends inside a chunk"),
        ("png-iend-cut-before-its-crc", lambda: gray_png(64, 48, end=png_chunk(b"IEND", b"")[:10]),
         "refused: ends inside a chunk"),
        ("png-no-iend", lambda: gray_png(64, 48, end=b""), "ok"),  # as Pillow takes it
        ("png-image-data-apart", lambda: gray_png(64, 48, between=png_chunk(b"tEXt", b"Comment\0x")),
         "refused: not consecutive"),
        # a chunk the library sees itself: its own reason
        ("png-image-data-apart-by-phys", lambda: gray_png(64, 48, between=png_chunk(b"pHYs", bytes(9))),
         "refused: IDAT stream"),
        ("png-image-data-in-two-chunks", lambda: gray_png(64, 48), "ok"),
        ("tiff-planar-rgb-with-an-extra-of-3-samples", lambda: planar(32, 8, 3, 2, [2]), "refused: extra samples"),
        ("tiff-planar-gray-with-an-extra-of-1-sample", lambda: planar(32, 8, 1, 1, [2]), "refused: extra samples"),
        ("tiff-planar-rgba-with-2-extras-of-4-samples", lambda: planar(32, 8, 4, 2, [2, 0]), "refused: extra samples"),
        ("tiff-planar-rgba", lambda: planar(32, 8, 4, 2, [2]), "ok"),
        ("tiff-planar-rgb-and-a-sample-it-does-not-name", lambda: planar(32, 8, 4, 2, None), "ok"),  # libtiff names it
    ]


EXTENSIONS = {b"\xff\xd8": ".jpg", b"II": ".tif", b"\x89P": ".png"}


def main(out):
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "manifest.txt"), "w", encoding="utf-8") as manifest:
        for name, make, expected in cases():
            data = make()
            file = name + EXTENSIONS[data[:2]]
            with open(os.path.join(out, file), "wb") as f:
                f.write(data)
            manifest.write(f"{file}\t{len(data)}\t{expected}\n")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
