/*
 * Writes a held 8-bit or 24-bit picture as an uncompressed BMP: both headers and the palette in
 * one write, then the pixel rows padded to the BMP row size. Sizes are worked out from the
 * dimensions and palette count, not taken from the size fields of the given headers. Everything is
 * checked before the first write, so a refused picture sends nothing to the sink, while a failing
 * sink may already hold part of the output.
 */
#include "BmpEncode.h"

#include <cstring>
#include <vector>

#include "ByteOrder.h"
#include "CheckedSize.h"
#include "Limits.h"

namespace tbd {
namespace {

constexpr size_t kChunkBytes = 1u << 20;

CStatus WriteFailed() { return CStatus::Fail(EStatus::WriteOutput, "cannot write the output"); }

}  // namespace

CStatus EncodeBmp(const SEncodeInput& in, CByteSink& sink) {
    const BITMAPINFOHEADER& ih = *in.infoHeader;
    const uint32_t bc = ih.biBitCount;
    // INT32_MIN is refused because its row count has no positive 32-bit counterpart.
    if ((bc != 8 && bc != 24) || ih.biWidth < 0 || ih.biHeight == INT32_MIN)
        return CStatus::Fail(EStatus::Internal, "picture not ready for writing");
    const uint64_t width = static_cast<uint64_t>(ih.biWidth);
    const uint64_t height = ih.biHeight < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(ih.biHeight))
                                            : static_cast<uint64_t>(ih.biHeight);
    const uint64_t packed = width * (bc / 8);
    // At 24 bits a width of 5 packs into 15 bytes and pads to 16; a width of 4 needs 12 and no
    // padding.
    const uint64_t padded = PaddedRowBytes(width, bc);
    const uint64_t headerBytes = kFileHeaderSize + kInfoHeaderSize + 4 * uint64_t{in.paletteEntries};
    uint64_t imageBytes = 0, fileBytes = 0;
    // Passing this check is what makes the later casts of the sizes to 32 bits lossless.
    if (!CheckedMul(padded, height, imageBytes) || !CheckedAdd(imageBytes, headerBytes, fileBytes) ||
        fileBytes > kMaxOutputFileSize)
        return CStatus::Fail(EStatus::TooLarge, "output would not fit the 32-bit size fields");

    std::vector<uint8_t> head(static_cast<size_t>(headerBytes));
    uint8_t* p = head.data();
    WriteLE16(p, in.fileHeader->bfType);
    WriteLE32(p + 2, static_cast<uint32_t>(fileBytes));
    WriteLE16(p + 6, in.fileHeader->bfReserved1);
    WriteLE16(p + 8, in.fileHeader->bfReserved2);
    WriteLE32(p + 10, static_cast<uint32_t>(headerBytes));
    p += kFileHeaderSize;
    WriteLE32(p, kInfoHeaderSize);
    WriteLE32(p + 4, static_cast<uint32_t>(ih.biWidth));
    // The sign is kept, so top-down pictures stay top-down and the rows need no reordering.
    WriteLE32(p + 8, static_cast<uint32_t>(ih.biHeight));
    WriteLE16(p + 12, ih.biPlanes);
    WriteLE16(p + 14, static_cast<uint16_t>(bc));
    WriteLE32(p + 16, kBiRgb);
    WriteLE32(p + 20, static_cast<uint32_t>(imageBytes));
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
    if (!sink.Write(head.data(), head.size())) return WriteFailed();
    // A zero width or height gives a file of headers and palette alone. Leaving here also keeps a
    // zero row size out of the division below.
    if (imageBytes == 0) return CStatus::Success();

    if (packed == padded) {  // rows need no padding: the pixels are the image bytes
        if (!sink.Write(in.pixels, static_cast<size_t>(imageBytes))) return WriteFailed();
        return CStatus::Success();
    }
    // Padded rows are gathered into chunks of about a megabyte, so the writes stay large.
    const uint64_t rowsPerChunk = padded >= kChunkBytes ? 1 : kChunkBytes / padded;
    // Rows of 16 bytes go 65536 to a chunk; a row of a megabyte or more gets a chunk of its own.
    std::vector<uint8_t> chunk(static_cast<size_t>(rowsPerChunk * padded));
    for (uint64_t y = 0; y < height;) {
        // The last chunk may hold fewer rows, and only those filled are written.
        const uint64_t rows = height - y < rowsPerChunk ? height - y : rowsPerChunk;
        for (uint64_t r = 0; r < rows; ++r) {
            uint8_t* row = chunk.data() + r * padded;
            std::memcpy(row, in.pixels + (y + r) * packed, static_cast<size_t>(packed));
            std::memset(row + packed, 0, static_cast<size_t>(padded - packed));
        }
        if (!sink.Write(chunk.data(), static_cast<size_t>(rows * padded))) return WriteFailed();
        y += rows;
    }
    return CStatus::Success();
}

}  // namespace tbd
