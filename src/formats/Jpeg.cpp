// JPEG through the libjpeg API of libjpeg-turbo: baseline and progressive, gray, YCbCr with
// any subsampling, CMYK and YCCK (Adobe's inverted samples as Photoshop writes them), with
// the library's default decoding (accurate integer DCT, smooth upsampling), and the EXIF
// orientation applied so that the picture stands as viewers show it.
//
// A large baseline picture is decoded in horizontal bands on several threads, each with a
// decoder of its own that skips the rows above its band (jpeg_skip_scanlines: those are only
// entropy-decoded), with the same bytes as one decoder reading every row.
//
// libjpeg reports errors by longjmp. Every call into it runs in a function that holds no
// object with a destructor between its setjmp and the calls, so a jump skips nothing that
// needs cleaning up; the decoder itself is destroyed by its owner either way.
#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

// jpeglib.h needs size_t and FILE first.
#include <jerror.h>
#include <jpeglib.h>

#include "ExifOrientation.h"
#include "FormatCodecs.h"

namespace tbd {
namespace {

struct SJpegError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool truncated;
};

void OnError(j_common_ptr c) {
    SJpegError* e = reinterpret_cast<SJpegError*>(c->err);
    (*c->err->format_message)(c, e->message);
    std::longjmp(e->jump, 1);
}

// Warnings are ignored, but for a file that ends early: libjpeg would fill the rest with gray.
void OnMessage(j_common_ptr c, int level) {
    if (level < 0 && c->err->msg_code == JWRN_JPEG_EOF) {
        reinterpret_cast<SJpegError*>(c->err)->truncated = true;
        (*c->err->format_message)(c, reinterpret_cast<SJpegError*>(c->err)->message);
    }
}

// The decoder and its error manager, destroyed with the object.
struct SDecoder {
    jpeg_decompress_struct cinfo;
    SJpegError error;
    bool created = false;
    SDecoder() {
        std::memset(&cinfo, 0, sizeof cinfo);
        std::memset(&error, 0, sizeof error);
        cinfo.err = jpeg_std_error(&error.pub);
        error.pub.error_exit = OnError;
        error.pub.emit_message = OnMessage;
    }
    ~SDecoder() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
    SDecoder(const SDecoder&) = delete;
    SDecoder& operator=(const SDecoder&) = delete;
};

// The header, and the EXIF orientation. False after an error (the message is in the decoder).
bool ReadHeader(SDecoder* d, const uint8_t* data, size_t size, int* orientation) {
    if (setjmp(d->error.jump)) return false;
    jpeg_create_decompress(&d->cinfo);
    d->created = true;
    jpeg_mem_src(&d->cinfo, data, static_cast<unsigned long>(size));
    jpeg_save_markers(&d->cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&d->cinfo, TRUE);
    *orientation = 1;
    for (jpeg_saved_marker_ptr m = d->cinfo.marker_list; m != nullptr; m = m->next)
        if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0) {
            *orientation = ExifOrientation(m->data, m->data_length);
            break;
        }
    switch (d->cinfo.jpeg_color_space) {
        case JCS_GRAYSCALE: d->cinfo.out_color_space = JCS_GRAYSCALE; break;
        case JCS_CMYK:
        case JCS_YCCK: d->cinfo.out_color_space = JCS_CMYK; break;
        default: d->cinfo.out_color_space = JCS_RGB; break;
    }
    return true;
}

// CMYK to RGB as ink on white: (255 - k)(255 - c) / 255 for each channel, rounded. Adobe's
// samples are stored inverted.
void CmykRowToRgb(const uint8_t* cmyk, uint8_t* rgb, uint32_t width, bool inverted) {
    for (uint32_t x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        const uint32_t k = inverted ? 255u - cmyk[3] : cmyk[3];
        const uint32_t nk = 255 - k;
        for (int i = 0; i < 3; ++i) {
            const uint32_t c = inverted ? 255u - cmyk[i] : cmyk[i];
            const uint32_t t = c * nk + 128;
            rgb[i] = static_cast<uint8_t>(nk - ((t + (t >> 8)) >> 8));
        }
    }
}

// Decodes rows [first, last) into the plane, skipping the rows above. False after an error.
bool DecodeBand(SDecoder* d, const STone* tone, uint32_t first, uint32_t last, uint8_t* row, uint8_t* rgb,
                uint8_t* plane) {
    if (setjmp(d->error.jump)) return false;
    jpeg_decompress_struct& c = d->cinfo;
    jpeg_start_decompress(&c);
    const uint32_t width = c.output_width;
    const bool cmyk = c.out_color_space == JCS_CMYK;
    const ERowLayout layout = c.out_color_space == JCS_GRAYSCALE ? ERowLayout::Gray : ERowLayout::Rgb;
    if (first > 0 && jpeg_skip_scanlines(&c, first) != first) return false;
    while (c.output_scanline < last) {
        const uint32_t y = c.output_scanline;
        JSAMPROW rows[1] = {row};
        if (jpeg_read_scanlines(&c, rows, 1) != 1 || d->error.truncated) return false;
        if (cmyk) CmykRowToRgb(row, rgb, width, c.saw_Adobe_marker);
        GrayRow(*tone, layout, cmyk ? rgb : row, plane + uint64_t{y} * width, width);
    }
    if (last == c.output_height) {
        jpeg_finish_decompress(&c);
    } else {
        jpeg_abort_decompress(&c);
    }
    return !d->error.truncated;
}

// One band's decoder and row buffers.
struct SBand {
    SDecoder decoder;
    ByteBuffer row, rgb;
    uint32_t first = 0, last = 0;
    bool ok = false;
};

// How many bands a picture is decoded in: one for progressive pictures (their every scan is
// decoded before the first row) and small ones, else up to one a thread allowed (0: a core),
// at most 8, 256 rows at least each.
unsigned BandCount(const jpeg_decompress_struct& c, unsigned threads) {
    if (c.progressive_mode || uint64_t{c.image_width} * c.image_height < (uint64_t{1} << 22)) return 1;
    const unsigned cores = std::max(1u, std::min(8u, threads != 0 ? threads : std::thread::hardware_concurrency()));
    return std::max(1u, std::min(cores, c.image_height / 256));
}

CStatus JpegError(const SDecoder& d) {
    if (d.error.truncated) return CStatus::Fail(EStatus::BadPicture, "the file ends before the picture is complete");
    if (d.error.pub.msg_code == JERR_OUT_OF_MEMORY) return CStatus::Fail(EStatus::OutOfMemory, d.error.message);
    return CStatus::Fail(EStatus::BadPicture, d.error.message);
}

}  // namespace

CStatus ReadJpeg(CByteSource& src, const SReadOptions& options, SGrayPlane& out) {
    const SLimits& limits = options.limits;
    const STone& tone = options.tone;
    // The decoder reads from memory: the file is read whole unless the source holds it.
    const uint64_t size = src.Size();
    ByteBuffer copy;
    const uint8_t* data = src.Data();
    if (data == nullptr) {
        CStatus st = AllocateBuffer(size, copy);
        if (!st.ok()) return st;
        if (!src.ReadAt(0, copy.get(), static_cast<size_t>(size)))
            return CStatus::Fail(EStatus::OpenInput, "cannot read the input");
        data = copy.get();
    }
    SDecoder d;
    int orientation = 1;
    if (!ReadHeader(&d, data, static_cast<size_t>(size), &orientation)) return JpegError(d);
    if (d.cinfo.num_components != 1 && d.cinfo.num_components != 3 && d.cinfo.num_components != 4)
        return CStatus::Fail(EStatus::Unsupported, "only gray, colour and CMYK pictures are read");
    CStatus st = AllocatePlane(limits, d.cinfo.image_width, d.cinfo.image_height, &size, out);
    if (!st.ok()) return st;
    const uint32_t height = d.cinfo.image_height;
    const unsigned count = BandCount(d.cinfo, options.threads);
    std::vector<std::unique_ptr<SBand>> bands;
    // A band costs the entropy decoding of the rows it skips and the whole decoding of its
    // own; entropy decoding is most of the whole (about 0.6 of it with libjpeg-turbo's vector
    // code), so lower bands get fewer rows. Every band costs the same when band i starts at
    // (1 - 0.4^i) / (1 - 0.4^count) of the height.
    const double skipped = 1.0 - 0.6;  // the share of a row's cost that skipping it saves
    auto start = [&](unsigned i) {
        if (i >= count) return height;
        const double share = (1.0 - std::pow(skipped, i)) / (1.0 - std::pow(skipped, count));
        return std::min(height, static_cast<uint32_t>(height * share));
    };
    for (unsigned i = 0; i < count; ++i) {
        bands.push_back(std::make_unique<SBand>());
        SBand& b = *bands.back();
        b.first = start(i);
        b.last = start(i + 1);
        if (!(st = AllocateBuffer(uint64_t{d.cinfo.image_width} * 4 + 1, b.row)).ok() ||
            !(st = AllocateBuffer(uint64_t{d.cinfo.image_width} * 3 + 1, b.rgb)).ok())
            return st;
        int ignored = 1;
        if (i > 0 && !ReadHeader(&b.decoder, data, static_cast<size_t>(size), &ignored)) return JpegError(b.decoder);
    }
    auto run = [&](SBand& b, SDecoder* decoder) {
        b.ok = DecodeBand(decoder, &tone, b.first, b.last, b.row.get(), b.rgb.get(), out.pixels.get());
    };
    std::vector<std::thread> workers;
    try {
        for (unsigned i = 1; i < count; ++i) workers.emplace_back(run, std::ref(*bands[i]), &bands[i]->decoder);
    } catch (const std::system_error&) {
        // no thread to be had: the bands not started are decoded here, after the first
    }
    run(*bands[0], &d);
    for (std::thread& w : workers) w.join();
    for (size_t i = workers.size() + 1; i < count; ++i) run(*bands[i], &bands[i]->decoder);
    for (unsigned i = 0; i < count; ++i)
        if (!bands[i]->ok) return JpegError(i == 0 ? d : bands[i]->decoder);
    out.bottomUp = false;
    return OrientPlane(orientation, out);
}

}  // namespace tbd
