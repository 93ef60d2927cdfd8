#include "BmpEncode.h"

#include <cstring>

#include "Buffer.h"
#include "ByteOrder.h"
#include "CheckedSize.h"
#include "Limits.h"

namespace tbd {
namespace {

constexpr uint64_t kChunkBytes = 1u << 20;

CStatus WriteFailed() { return CStatus::Fail(EStatus::WriteOutput, "cannot write the output"); }

// One stored row from a row of the picture: bytes as they are, or packed to bits.
void StoreRow(const uint8_t* src, uint64_t width, uint32_t bitCount, const SBmpLayout& l, uint8_t* dst) {
    if (bitCount == 1) {
        std::memset(dst, 0, static_cast<size_t>(l.rowBytes));
        for (uint64_t x = 0; x < width; ++x)
            if (src[x] != 0) dst[x / 8] = static_cast<uint8_t>(dst[x / 8] | (0x80u >> (x % 8)));
        return;
    }
    std::memcpy(dst, src, static_cast<size_t>(l.packedRowBytes));
    std::memset(dst + l.packedRowBytes, 0, static_cast<size_t>(l.rowBytes - l.packedRowBytes));
}

}  // namespace

CStatus BmpLayout(uint64_t width, uint64_t rows, uint32_t bitCount, uint32_t paletteEntries, SBmpLayout& out) {
    SBmpLayout l;
    l.packedRowBytes = PackedRowBytes(width, bitCount);
    l.rowBytes = PaddedRowBytes(width, bitCount);
    l.pixelOffset = kFileHeaderSize + kInfoHeaderSize + 4 * uint64_t{paletteEntries};
    if (!CheckedMul(l.rowBytes, rows, l.imageBytes) || !CheckedAdd(l.imageBytes, l.pixelOffset, l.fileBytes) ||
        l.fileBytes > kMaxOutputFileSize)
        return CStatus::Fail(EStatus::TooLarge, "output would not fit the 32-bit size fields");
    out = l;
    return CStatus::Success();
}

CStatus EncodeBmp(const SEncodeInput& in, CByteSink& sink) {
    const BITMAPINFOHEADER& ih = *in.infoHeader;
    const uint32_t bc = ih.biBitCount;
    if ((bc != 1 && bc != 8 && bc != 24) || ih.biWidth < 0 || ih.biHeight == INT32_MIN || in.paletteEntries > 256)
        return CStatus::Fail(EStatus::Internal, "picture not ready for writing");
    const uint64_t width = static_cast<uint64_t>(ih.biWidth);
    const uint64_t rows = RowCount(ih.biHeight);
    SBmpLayout l;
    CStatus st = BmpLayout(width, rows, bc, in.paletteEntries, l);
    if (!st.ok()) return st;
    uint8_t head[kFileHeaderSize + kInfoHeaderSize + 4 * 256];
    uint8_t* p = head;
    WriteLE16(p, in.fileHeader->bfType);
    WriteLE32(p + 2, static_cast<uint32_t>(l.fileBytes));
    WriteLE16(p + 6, in.fileHeader->bfReserved1);
    WriteLE16(p + 8, in.fileHeader->bfReserved2);
    WriteLE32(p + 10, static_cast<uint32_t>(l.pixelOffset));
    p += kFileHeaderSize;
    WriteLE32(p, kInfoHeaderSize);
    WriteLE32(p + 4, static_cast<uint32_t>(ih.biWidth));
    WriteLE32(p + 8, static_cast<uint32_t>(ih.biHeight));
    WriteLE16(p + 12, ih.biPlanes);
    WriteLE16(p + 14, static_cast<uint16_t>(bc));
    WriteLE32(p + 16, kBiRgb);
    WriteLE32(p + 20, static_cast<uint32_t>(l.imageBytes));
    WriteLE32(p + 24, static_cast<uint32_t>(ih.biXPelsPerMeter));
    WriteLE32(p + 28, static_cast<uint32_t>(ih.biYPelsPerMeter));
    WriteLE32(p + 32, ih.biClrUsed);
    WriteLE32(p + 36, ih.biClrImportant);
    p += kInfoHeaderSize;
    for (uint32_t i = 0; i < in.paletteEntries; ++i, p += 4) {
        p[0] = in.palette[i].rgbBlue;
        p[1] = in.palette[i].rgbGreen;
        p[2] = in.palette[i].rgbRed;
        p[3] = in.palette[i].rgbReserved;
    }
    if (!sink.Write(head, static_cast<size_t>(l.pixelOffset))) return WriteFailed();
    if (l.imageBytes == 0) return CStatus::Success();

    if (bc != 1 && l.packedRowBytes == l.rowBytes && in.rowStride == static_cast<ptrdiff_t>(l.rowBytes)) {
        // Rows need no padding and lie back to back: the pixels are the image bytes.
        if (!sink.Write(in.firstRow, static_cast<size_t>(l.imageBytes))) return WriteFailed();
        return CStatus::Success();
    }
    // Stored rows are gathered into chunks of about a megabyte, so the writes stay large.
    const uint64_t rowsPerChunk = l.rowBytes >= kChunkBytes ? 1 : kChunkBytes / l.rowBytes;
    const uint64_t chunkRows = rowsPerChunk < rows ? rowsPerChunk : rows;
    ByteBuffer chunk;
    if (!(st = AllocateBuffer(chunkRows * l.rowBytes, chunk)).ok()) return st;
    for (uint64_t y = 0; y < rows;) {
        const uint64_t n = rows - y < chunkRows ? rows - y : chunkRows;
        for (uint64_t r = 0; r < n; ++r)
            StoreRow(in.firstRow + static_cast<ptrdiff_t>(y + r) * in.rowStride, width, bc, l, chunk.get() + r * l.rowBytes);
        if (!sink.Write(chunk.get(), static_cast<size_t>(n * l.rowBytes))) return WriteFailed();
        y += n;
    }
    return CStatus::Success();
}

}  // namespace tbd
