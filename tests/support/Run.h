// Runs the library's in-memory path on test bytes.
#pragma once

#include <memory>

#include "BMPImage.h"
#include "BmpBuilder.h"
#include "ConvertStage.h"
#include "DitherJob.h"
#include "FormatCodecs.h"
#include "RowReader.h"

namespace testsupport {

struct RunResult {
    tbd::CStatus status;
    Bytes output;  // the saved file, when everything succeeded
};

inline RunResult DitherInMemory(const Bytes& input) {
    RunResult r;
    tbd::CBMPImage img;
    if (!img.LoadFromMemory(input.data(), input.size())) {
        r.status = img.GetLastStatus();
        return r;
    }
    r.status = tbd::DitherImage(img);
    if (r.status.ok() && !img.SaveToMemory(r.output)) r.status = img.GetLastStatus();
    return r;
}

// Pixel bytes of an 8-bit output (rows unpadded), read by hand from the file bytes.
inline Bytes OutputPixels(const Bytes& file) {
    const int32_t w = static_cast<int32_t>(Get32(file, 18));
    int32_t h = static_cast<int32_t>(Get32(file, 22));
    if (h < 0) h = -h;
    const size_t stride = (static_cast<size_t>(w) + 3) / 4 * 4;
    const size_t off = Get32(file, 10);
    Bytes px;
    for (int32_t y = 0; y < h; ++y)
        px.insert(px.end(), file.begin() + static_cast<long>(off + static_cast<size_t>(y) * stride),
                  file.begin() + static_cast<long>(off + static_cast<size_t>(y) * stride + static_cast<size_t>(w)));
    return px;
}

// A picture opened as rows by `open` (a format's reader), read to its end and made gray in
// the options' tone: the plane a reader of whole pictures would give.
using OpenRowsFn = tbd::CStatus (*)(tbd::CByteSource&, const tbd::SReadOptions&, std::unique_ptr<tbd::CRowReader>&);
inline tbd::CStatus ReadRowsToPlane(OpenRowsFn open, tbd::CByteSource& src, const tbd::SReadOptions& options,
                                    tbd::SGrayPlane& out) {
    std::unique_ptr<tbd::CRowReader> reader;
    tbd::CStatus st = open(src, options, reader);
    if (!st.ok()) return st;
    const tbd::SPictureInfo& info = reader->Info();
    tbd::CRowConverter convert;
    convert.Start(info, options.tone, tbd::ERowLayout::Gray);
    tbd::SGrayPlane plane;
    if (!(st = tbd::AllocatePlane(options.limits, info.width, info.height, nullptr, plane)).ok()) return st;
    Bytes row(size_t{info.width} * tbd::BytesPerPixel(info.layout) + 1);
    for (uint32_t y = 0; y < info.height; ++y) {
        uint8_t* gray = plane.pixels.get() + size_t{y} * info.width;
        if (!(st = reader->ReadRows(row.data(), 0, 1)).ok()) return st;
        if (convert.PassThrough()) {
            std::copy(row.begin(), row.begin() + info.width, gray);
        } else {
            convert.Convert(row.data(), gray);
        }
    }
    if (!(st = reader->Finish()).ok()) return st;
    plane.bottomUp = info.bottomUp;
    out = std::move(plane);
    return st;
}

// PNM as a reader of whole pictures would give it.
inline tbd::CStatus ReadPnm(tbd::CByteSource& src, const tbd::SReadOptions& options, tbd::SGrayPlane& out) {
    return ReadRowsToPlane(tbd::OpenPnmRows, src, options, out);
}

}  // namespace testsupport
