// CBMPImage: one BMP picture in memory - its headers, palette, pixels and the gray plane
// that the halftoning fills - with its loading and saving, its gray conversion and its
// ordered dither.
//
// After loading, the picture is in one of two forms, whatever variant the file stored:
// - indexed: m_nColors == 256, one byte per pixel (a palette index), biBitCount 8. For an
//   8-bit picture the index is the gray level (m_bIndexIsGray) unless the options ask for
//   the palette's colours; for 1-, 2- and 4-bit pictures the colours give the gray;
// - colour:  m_nColors == 0, three bytes per pixel (blue, green, red), biBitCount 24.
// Rows are in the file's stored order (the first stored row first), without padding, and
// the headers are the loaded ones reduced to a 40-byte BI_RGB header for that form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "BmpRecords.h"
#include "Buffer.h"
#include "ByteSource.h"
#include "ImageOptions.h"
#include "NativePath.h"
#include "Status.h"

namespace tbd {

class CBMPImage {
public:
    CBMPImage();
    explicit CBMPImage(const SImageOptions& options);
    virtual ~CBMPImage();
    CBMPImage(const CBMPImage&) = delete;
    CBMPImage& operator=(const CBMPImage&) = delete;

    // Each returns 1 on success and 0 on failure; GetLastStatus() says why. A failed load
    // leaves the record as constructed.
    int LoadBMP(const char* path);  // UTF-8 path
    int LoadFile(const NativePath& path);
    int LoadFromMemory(const uint8_t* data, size_t size);
    int Load(CByteSource& source);
    int SaveBMP(const char* path);  // UTF-8 path
    int SaveFile(const NativePath& path);
    int SaveToMemory(std::vector<uint8_t>& out);
    int Save(CByteSink& sink);

    // Fills m_pGray, one gray level per pixel, by the options' rule.
    void ConvertToGray();
    // Thresholds the gray plane against the 8x8 Bayer matrix into m_pPixels, then becomes
    // two-level.
    int OrderedDither();
    // Once m_pPixels holds one byte of 0 or 255 per pixel: an 8-bit picture with the gray
    // ramp palette (the reserved bytes of an 8-bit picture's own palette kept), its sizes
    // and offsets describing what SaveBMP then writes.
    int BecomeTwoLevel();

    const CStatus& GetLastStatus() const { return m_status; }
    bool IsLoaded() const { return m_pPixels != nullptr; }
    // Stored rows, and pixels in the picture: width x stored rows.
    uint64_t RowCount() const;
    uint64_t PixelCount() const;

    BITMAPFILEHEADER m_fileHeader;
    BITMAPINFOHEADER m_infoHeader;
    std::unique_ptr<RGBQUAD[]> m_pPalette;
    ByteBuffer m_pPixels;
    ByteBuffer m_pGray;
    int32_t m_nColors = 0;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;  // as stored: negative for top-down rows
    bool m_bIndexIsGray = false;

private:
    int Fail(const CStatus& st);
    int Succeed();
    // Sets bfOffBits, bfSize and biSizeImage to what SaveBMP writes for the held form.
    void DescribeLayout();

    SImageOptions m_options;
    CStatus m_status;
};

// Gray, then the 8x8 ordered dither, on a loaded image.
CStatus DitherImage(CBMPImage& image);

}  // namespace tbd
