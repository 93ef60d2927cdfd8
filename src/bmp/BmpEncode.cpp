/*
 * Computes the sizes of a BMP file and writes a picture through CBmpWriter. EncodeBmp turns the
 * caller's headers into an output form, then drives the writer in order: Start, one Put per row,
 * Close, stopping at the first failure.
 */
#include "BmpEncode.h"

#include "BmpWriter.h"

#include "Buffer.h"
#include "ByteOrder.h"
#include "CheckedSize.h"
#include "Limits.h"

namespace tbd {

CStatus BmpLayout(uint64_t width, uint64_t rows, uint32_t bitCount, uint32_t paletteEntries, SBmpLayout& out) {
    SBmpLayout l;
    l.packedRowBytes = PackedRowBytes(width, bitCount);
    l.rowBytes = PaddedRowBytes(width, bitCount);
    l.pixelOffset = kFileHeaderSize + kInfoHeaderSize + 4 * uint64_t{paletteEntries};
    // The limit is tested only after both checked steps succeed, so a wrapped sum never passes. 10
    // x 3 pixels at 8 bits with 256 entries give 12 * 3 + 1078 = 1114 bytes.
    if (!CheckedMul(l.rowBytes, rows, l.imageBytes) || !CheckedAdd(l.imageBytes, l.pixelOffset, l.fileBytes) ||
        l.fileBytes > kMaxOutputFileSize)
        return CStatus::Fail(EStatus::TooLarge, "output would not fit the 32-bit size fields");
    out = l;
    return CStatus::Success();
}

CStatus EncodeBmp(const SEncodeInput& in, CByteSink& sink) {
    const BITMAPINFOHEADER& ih = *in.infoHeader;
    const uint32_t bc = ih.biBitCount;
    // INT32_MIN is refused because its magnitude does not fit in int32_t.
    if ((bc != 1 && bc != 8 && bc != 24) || ih.biWidth < 0 || ih.biHeight == INT32_MIN || in.paletteEntries > 256)
        return CStatus::Fail(EStatus::Internal, "picture not ready for writing");
    SBmpOutputForm form;
    form.width = static_cast<uint32_t>(ih.biWidth);
    form.height = static_cast<uint32_t>(RowCount(ih.biHeight));
    form.bitCount = bc;
    form.palette = in.palette;
    form.paletteEntries = in.paletteEntries;
    form.topDown = ih.biHeight < 0;
    form.rowsBottomUp = ih.biHeight > 0;  // the rows are given in the file's order
    form.fields.reserved1 = in.fileHeader->bfReserved1;
    form.fields.reserved2 = in.fileHeader->bfReserved2;
    form.fields.xPelsPerMeter = ih.biXPelsPerMeter;
    form.fields.yPelsPerMeter = ih.biYPelsPerMeter;
    form.fields.colorsUsed = ih.biClrUsed;
    form.fields.colorsImportant = ih.biClrImportant;
    CBmpWriter w;
    CStatus st = w.Start(form, sink);
    // The signed cast lets a negative rowStride step backwards: at -300, row 2 starts 600 bytes
    // before firstRow.
    for (uint32_t y = 0; st.ok() && y < form.height; ++y) st = w.Put(in.firstRow + static_cast<ptrdiff_t>(y) * in.rowStride, in.rowStride, 1);
    if (st.ok()) st = w.Close();
    return st;
}

}  // namespace tbd
