"""Dithers one picture with the bmpdither package: python3 dither.py IN OUT [METHOD]
(IN: BMP, PNG, JPEG, TIFF or PNM; OUT's extension picks the format: .bmp, .png, .pbm, .tif)."""
import sys

import bmpdither

if len(sys.argv) not in (3, 4):
    sys.exit(__doc__)
try:
    bmpdither.dither_file(sys.argv[1], sys.argv[2], method=sys.argv[3] if len(sys.argv) == 4 else None)
except bmpdither.Error as e:
    sys.exit(f"dither.py: {e}")
print("written", sys.argv[2])
