// CBMPImage: one BMP picture in memory - its headers, palette, pixels and the gray plane
// that the halftoning fills - with its loading and saving.
//
// After loading, the picture is in one of two forms, whatever variant the file stored:
// - indexed: m_nColors == 256, one byte per pixel (the palette index), biBitCount 8;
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
#include "Status.h"

namespace tbd {

class CBMPImage {
public:
    CBMPImage();
    virtual ~CBMPImage();
    CBMPImage(const CBMPImage&) = delete;
    CBMPImage& operator=(const CBMPImage&) = delete;

    // Each returns 1 on success and 0 on failure; GetLastStatus() says why. A failed load
    // leaves the record as constructed.
    int LoadBMP(const char* path);  // UTF-8 path
    int LoadFromMemory(const uint8_t* data, size_t size);
    int Load(CByteSource& source);
    int SaveBMP(const char* path);  // UTF-8 path
    int SaveToMemory(std::vector<uint8_t>& out);
    int Save(CByteSink& sink);

    // Halftoning (src/halftone).
    void ConvertToGray();
    int OrderedDither();

    const CStatus& GetLastStatus() const { return m_status; }
    bool IsLoaded() const { return m_pPixels != nullptr; }
    // Pixels in the picture: width x number of rows.
    uint64_t PixelCount() const;

    BITMAPFILEHEADER m_fileHeader;
    BITMAPINFOHEADER m_infoHeader;
    std::unique_ptr<RGBQUAD[]> m_pPalette;
    ByteBuffer m_pPixels;
    ByteBuffer m_pGray;
    int32_t m_nColors = 0;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;  // as stored: negative for top-down rows

private:
    int Fail(const CStatus& st);
    int Succeed();
    // Sets bfOffBits, bfSize and biSizeImage to what SaveBMP writes for the held form.
    void DescribeLayout();

    CStatus m_status;
};

}  // namespace tbd
