// JPEG through the libjpeg API of libjpeg-turbo: baseline and progressive, gray, YCbCr with
// any subsampling, CMYK and YCCK (Adobe's inverted samples as Photoshop writes them), with
// the library's default decoding (accurate integer DCT, smooth upsampling), and the EXIF
// orientation reported with the rows as stored, for the chain's orientation stage to stand the
// picture as viewers show it. The resolution is the
// JFIF block's, else the EXIF block's.
//
// A picture whose data is missing fails (libjpeg warns and fills the rest with gray): a scan
// without its data, a scan out of progression, a file that ends early, a component that no
// scan gives. Damage libjpeg repairs (extraneous bytes, a bad Huffman code) is read as viewers
// read it, with its warning noted (SReadOptions::warnings), unless the job is strict. A progressive picture may have at most kMaxScans scans, whose
// passes over the blocks of their components are held to what the file's size allows; the
// coefficients such a picture keeps for every pixel (2 bytes a sample) are counted against
// the memory budget before they are allocated; libjpeg itself is held to the rest.
//
// When the stages after the reader ask for it (SReadOptions::decodeScale), a picture much
// larger than they need is decoded at 1/2, 1/4 or 1/8 of its size by libjpeg's DCT scaling,
// which skips most of the inverse transform's work and memory.
//
// The rows are read from one decoder, the file through a chunk of its own where the source does
// not hold it; a large baseline picture's from several decoders at once (CJpegBands), each
// skipping the rows between its bands (jpeg_skip_scanlines: those are only entropy-decoded),
// with the same bytes as one decoder reading every row. Read whole (ReadJpeg), the same rows
// gathered into a plane turned as shown.
//
// libjpeg reports errors by longjmp. Every call into it runs in a function that holds no
// object with a destructor between its setjmp and the calls, so a jump skips nothing that
// needs cleaning up; the decoder itself is destroyed by its owner either way.
#include <algorithm>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <system_error>
#include <thread>
#include <vector>

// jpeglib.h needs size_t and FILE first.
#include <jerror.h>
#include <jpeglib.h>

#include "Cpus.h"
#include "Exif.h"
#include "FormatCodecs.h"
#include "Orientation.h"

namespace tbd {
namespace {

// Real encoders write about ten scans (libjpeg's progression: 10 for colour, 6 for gray);
// libtiff's JPEG codec stops at 100 too. Each scan, even an empty one, is a pass over the
// picture's coefficients.
constexpr int kMaxScans = 100;

enum class EFailure { Error, Damaged, Truncated, TooManyScans, TooMuchScanning };

struct SJpegError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    EFailure failure;
    int scan;                // the scan whose blocks were last counted
    uint64_t scanBlocks;     // blocks the scans so far pass over
    uint64_t maxScanBlocks;  // at most
    CWarnings* warnings;     // where the damage libjpeg repairs is noted, or null
    bool strict;             // that damage fails the picture
};

[[noreturn]] void Fail(j_common_ptr c, EFailure failure) {
    SJpegError* e = reinterpret_cast<SJpegError*>(c->err);
    if (failure != EFailure::TooManyScans && failure != EFailure::TooMuchScanning) (*c->err->format_message)(c, e->message);
    e->failure = failure;
    std::longjmp(e->jump, 1);
}

void OnError(j_common_ptr c) { Fail(c, EFailure::Error); }

// The warnings that say data is missing end the decoding (a file that ends early, a scan
// without data, a progression out of order: what hostile files are made of). The others say
// what libjpeg repaired or passed over, as viewers read them: extraneous bytes before a marker,
// a bad Huffman code (its block filled in), a restart marker out of place, a sequential scan's
// odd parameters, a bad ICC block. They are noted once, or with `strict` fail the picture.
void OnMessage(j_common_ptr c, int level) {
    if (level >= 0) return;  // traces
    switch (c->err->msg_code) {
        case JWRN_JPEG_EOF: Fail(c, EFailure::Truncated);
        case JWRN_BOGUS_PROGRESSION:
        case JWRN_HIT_MARKER: Fail(c, EFailure::Damaged);
        default: break;
    }
    SJpegError* e = reinterpret_cast<SJpegError*>(c->err);
    if (e->strict) Fail(c, EFailure::Damaged);
    if (e->warnings != nullptr) {
        char text[JMSG_LENGTH_MAX];
        (*c->err->format_message)(c, text);
        e->warnings->Add(text);
    }
}

// Called at every scan's start and every row of coefficients read: the scan count is held to
// the limit, as TurboJPEG's scan limit does, and the blocks the scans pass over to theirs.
void OnProgress(j_common_ptr c) {
    const j_decompress_ptr d = reinterpret_cast<j_decompress_ptr>(c);
    if (d->input_scan_number > kMaxScans) Fail(c, EFailure::TooManyScans);
    SJpegError* e = reinterpret_cast<SJpegError*>(c->err);
    if (d->input_scan_number == e->scan) return;
    e->scan = d->input_scan_number;
    for (int i = 0; i < d->comps_in_scan; ++i)
        e->scanBlocks += uint64_t{d->cur_comp_info[i]->width_in_blocks} * d->cur_comp_info[i]->height_in_blocks;
    if (e->scanBlocks > e->maxScanBlocks) Fail(c, EFailure::TooMuchScanning);
}

// The decoder and its error manager, destroyed with the object.
struct SDecoder {
    jpeg_decompress_struct cinfo;
    SJpegError error;
    jpeg_progress_mgr progress;
    bool created = false;
    bool multipleScans = false;  // progressive, or components in scans of their own
    uint64_t fileBytes = 0;
    SDecoder() {
        std::memset(&cinfo, 0, sizeof cinfo);
        std::memset(&error, 0, sizeof error);
        error.maxScanBlocks = UINT64_MAX;
        std::memset(&progress, 0, sizeof progress);
        cinfo.err = jpeg_std_error(&error.pub);
        error.pub.error_exit = OnError;
        error.pub.emit_message = OnMessage;
        progress.progress_monitor = OnProgress;
    }
    ~SDecoder() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
    SDecoder(const SDecoder&) = delete;
    SDecoder& operator=(const SDecoder&) = delete;
};

// The reader's word on repaired damage, for a decoder of its picture.
void Heed(SDecoder& d, const SReadOptions& options) {
    d.error.warnings = options.warnings;
    d.error.strict = options.strict;
}
void HeedAs(SDecoder& d, const SDecoder& first) {
    d.error.warnings = first.error.warnings;
    d.error.strict = first.error.strict;
}

// The header's fields, the EXIF block's tags and the colours asked of the decoder, once its
// source is set; libjpeg's errors jump to the caller's setjmp.
void ReadHeaderFields(SDecoder* d, SExif* exif) {
    jpeg_save_markers(&d->cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&d->cinfo, TRUE);
    d->multipleScans = jpeg_has_multiple_scans(&d->cinfo) != 0;
    for (jpeg_saved_marker_ptr m = d->cinfo.marker_list; m != nullptr; m = m->next)
        if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0) {
            *exif = ReadExif(m->data, m->data_length);
            break;
        }
    switch (d->cinfo.jpeg_color_space) {
        case JCS_GRAYSCALE: d->cinfo.out_color_space = JCS_GRAYSCALE; break;
        case JCS_CMYK:
        case JCS_YCCK: d->cinfo.out_color_space = JCS_CMYK; break;
        default: d->cinfo.out_color_space = JCS_RGB; break;
    }
}

// The header, and the EXIF block's tags. False after an error (the message is in the decoder).
bool ReadHeader(SDecoder* d, const uint8_t* data, size_t size, SExif* exif) {
    if (setjmp(d->error.jump)) return false;
    jpeg_create_decompress(&d->cinfo);
    d->created = true;
    d->cinfo.progress = &d->progress;
    jpeg_mem_src(&d->cinfo, data, static_cast<unsigned long>(size));
    ReadHeaderFields(d, exif);
    return true;
}

// The output size at 1/scale (1, 2, 4 or 8), before the decoding starts. False after an error.
bool ScaleOutput(SDecoder* d, unsigned scale) {
    if (setjmp(d->error.jump)) return false;
    d->cinfo.scale_num = 1;
    d->cinfo.scale_denom = scale;
    jpeg_calc_output_dimensions(&d->cinfo);
    return true;
}

// The scale the stages after the reader ask for, of a picture shown with this orientation.
unsigned DecodeScale(const SReadOptions& options, const jpeg_decompress_struct& c, int orientation) {
    if (!options.decodeScale) return 1;
    const bool swap = orientation >= 5 && orientation <= 8;
    const unsigned s = options.decodeScale(swap ? c.image_height : c.image_width, swap ? c.image_width : c.image_height);
    return s == 2 || s == 4 || s == 8 ? s : 1;
}

// Whether a progressive picture left a component without any data (no scan gave its DC
// coefficients), which libjpeg would show as flat gray.
bool ComponentWithoutData(const jpeg_decompress_struct& c) {
    if (!c.progressive_mode || c.coef_bits == nullptr) return false;
    for (int i = 0; i < c.num_components; ++i)
        if (c.coef_bits[i][0] < 0) return true;
    return false;
}

// Reads the file through the byte source a chunk at a time, for sources that do not hold their
// bytes; at the end of the data it gives the decoder an end-of-image marker and the warning
// libjpeg's own sources give there (which fails the picture: OnMessage).
struct SChunkSource {
    jpeg_source_mgr pub;
    CByteSource* src;
    uint64_t at;
    uint8_t buffer[1 << 16];
};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr c) {
    SChunkSource* s = reinterpret_cast<SChunkSource*>(c->src);
    const uint64_t left = s->src->Size() - s->at;
    size_t n = left < sizeof s->buffer ? static_cast<size_t>(left) : sizeof s->buffer;
    if (n == 0 || !s->src->ReadAt(s->at, s->buffer, n)) {
        WARNMS(c, JWRN_JPEG_EOF);
        s->buffer[0] = 0xFF;
        s->buffer[1] = JPEG_EOI;
        n = 2;
    } else {
        s->at += n;
    }
    s->pub.next_input_byte = s->buffer;
    s->pub.bytes_in_buffer = n;
    return TRUE;
}

void SkipInputData(j_decompress_ptr c, long count) {
    SChunkSource* s = reinterpret_cast<SChunkSource*>(c->src);
    while (count > 0) {
        if (s->pub.bytes_in_buffer == 0) FillInputBuffer(c);
        const size_t step = static_cast<size_t>(count) < s->pub.bytes_in_buffer ? static_cast<size_t>(count) : s->pub.bytes_in_buffer;
        s->pub.next_input_byte += step;
        s->pub.bytes_in_buffer -= step;
        count -= static_cast<long>(step);
    }
}

// The header from a source that holds its bytes (read where they lie) or through the chunk
// source. False after an error.
bool ReadHeaderFrom(SDecoder* d, CByteSource* src, SChunkSource* chunks, SExif* exif) {
    if (src->Data() != nullptr) return ReadHeader(d, src->Data(), static_cast<size_t>(src->Size()), exif);
    if (setjmp(d->error.jump)) return false;
    jpeg_create_decompress(&d->cinfo);
    d->created = true;
    d->cinfo.progress = &d->progress;
    chunks->pub.init_source = InitSource;
    chunks->pub.fill_input_buffer = FillInputBuffer;
    chunks->pub.skip_input_data = SkipInputData;
    chunks->pub.resync_to_restart = jpeg_resync_to_restart;
    chunks->pub.term_source = TermSource;
    chunks->pub.bytes_in_buffer = 0;
    chunks->pub.next_input_byte = nullptr;
    chunks->src = src;
    chunks->at = 0;
    d->cinfo.src = &chunks->pub;
    ReadHeaderFields(d, exif);
    return true;
}

bool StartRows(SDecoder* d) {
    if (setjmp(d->error.jump)) return false;
    jpeg_start_decompress(&d->cinfo);  // a picture of several scans is read whole here
    if (ComponentWithoutData(d->cinfo)) {
        std::snprintf(d->error.message, sizeof d->error.message, "no scan holds the data of every component");
        d->error.failure = EFailure::Damaged;
        return false;
    }
    return true;
}

// The next `count` rows, gray, red-green-blue or CMYK (Adobe's inverted samples turned back).
// False after an error.
bool NextRows(SDecoder* d, uint8_t* rows, ptrdiff_t stride, uint32_t count) {
    if (setjmp(d->error.jump)) return false;
    jpeg_decompress_struct& c = d->cinfo;
    const bool inverted = c.out_color_space == JCS_CMYK && c.saw_Adobe_marker;
    for (uint32_t r = 0; r < count; ++r) {
        uint8_t* row = rows + static_cast<ptrdiff_t>(r) * stride;
        JSAMPROW out[1] = {row};
        if (jpeg_read_scanlines(&c, out, 1) != 1) return false;
        if (inverted)
            for (uint32_t i = 0; i < 4 * c.output_width; ++i) row[i] = static_cast<uint8_t>(255 - row[i]);
    }
    return true;
}

bool FinishRows(SDecoder* d) {
    if (setjmp(d->error.jump)) return false;
    jpeg_finish_decompress(&d->cinfo);
    return true;
}

// Passes over rows up to row `first` (their entropy-coded data is still read). False after an
// error.
bool SkipTo(SDecoder* d, uint32_t first) {
    if (setjmp(d->error.jump)) return false;
    jpeg_decompress_struct& c = d->cinfo;
    if (first > c.output_scanline) {
        const JDIMENSION n = first - c.output_scanline;
        if (jpeg_skip_scanlines(&c, n) != n) return false;
    }
    return true;
}

// The coefficients libjpeg keeps for the whole picture when it has several scans: a block of
// 64 two-byte samples for every 8x8 of each component, rounded up to whole MCUs.
uint64_t CoefficientBytes(const SDecoder& d) {
    if (!d.multipleScans) return 0;
    uint64_t bytes = 0;
    for (int i = 0; i < d.cinfo.num_components; ++i) {
        const jpeg_component_info& k = d.cinfo.comp_info[i];
        const uint64_t h = static_cast<uint64_t>(k.h_samp_factor), v = static_cast<uint64_t>(k.v_samp_factor);
        bytes += (k.width_in_blocks + h - 1) / h * h * ((k.height_in_blocks + v - 1) / v * v) * sizeof(JBLOCK);
    }
    return bytes;
}

// libjpeg's row buffers for one decoder, generously: a few MCU rows of every component.
uint64_t RowBufferBytes(const jpeg_decompress_struct& c) {
    return uint64_t{c.image_width} * static_cast<uint64_t>(c.num_components) * 8 * 2 * 4 * 2 + (uint64_t{1} << 20);
}

CStatus JpegError(const SDecoder& d) {
    switch (d.error.failure) {
        case EFailure::Truncated: return CStatus::Fail(EStatus::BadPicture, "the file ends before the picture is complete");
        case EFailure::TooManyScans: {
            char why[96];
            std::snprintf(why, sizeof why, "more than %d scans (a progressive picture has about ten)", kMaxScans);
            return CStatus::Fail(EStatus::Unsupported, why);
        }
        case EFailure::TooMuchScanning: {
            char why[160];
            std::snprintf(why, sizeof why,
                          "more scans than its size allows: %d scans pass over %llu blocks, at most %llu for %llu bytes "
                          "(a progressive picture has about ten)",
                          d.error.scan, static_cast<unsigned long long>(d.error.scanBlocks),
                          static_cast<unsigned long long>(d.error.maxScanBlocks), static_cast<unsigned long long>(d.fileBytes));
            return CStatus::Fail(EStatus::Unsupported, why);
        }
        case EFailure::Damaged: return CStatus::Fail(EStatus::BadPicture, d.error.message);
        case EFailure::Error: break;
    }
    if (d.error.pub.msg_code == JERR_OUT_OF_MEMORY) return CStatus::Fail(EStatus::OutOfMemory, d.error.message);
    if (d.error.pub.msg_code == JERR_NO_BACKING_STORE)
        return CStatus::Fail(EStatus::TooLarge, "the decoder needs more memory than the limit");
    return CStatus::Fail(EStatus::BadPicture, d.error.message);
}

// The JFIF block's resolution when it gives one in inches or centimetres, else the EXIF one.
SResolution ResolutionOf(const jpeg_decompress_struct& c, const SExif& exif) {
    if (c.saw_JFIF_marker && c.X_density > 0 && c.Y_density > 0 && (c.density_unit == 1 || c.density_unit == 2))
        return SResolution::Of(c.X_density, c.Y_density, c.density_unit == 1 ? EResolutionUnit::Inch : EResolutionUnit::Centimetre);
    return exif.resolution;
}


// A large picture of one scan decoded by several decoders at once, each taking every n-th band
// of rows and passing over the rows between its bands (libjpeg still reads their entropy-coded
// data, about 0.6 of a row's cost, but nothing more), so that rows come faster than from one
// decoder: with four, about 0.7 of its time. Each decoder holds two bands of rows; the bands
// are handed on in order. The rows are those of one decoder, byte for byte.
class CJpegBands {
public:
    static constexpr uint32_t kBandRows = 32;  // a whole number of MCU rows (8 or 16 tall)

    ~CJpegBands() { Stop(); }

    // How many decoders pay for a picture (1: none of these), given the threads allowed.
    static unsigned DecodersFor(const SDecoder& d, unsigned threads) {
        const jpeg_decompress_struct& c = d.cinfo;
        const unsigned cpus = threads != 0 ? threads : AvailableCpus();
        if (d.multipleScans || uint64_t{c.image_width} * c.image_height < (uint64_t{1} << 22) ||
            c.image_height < 8 * kBandRows)
            return 1;
        // the other stages of the chain want processors of their own
        return cpus >= 6 ? 4 : cpus >= 4 ? 2 : 1;
    }

    unsigned Decoders() const { return static_cast<unsigned>(m_workers.size()); }

    // Memory for `decoders` decoders and their rows of `rowBytes` bytes.
    static uint64_t MemoryFor(const jpeg_decompress_struct& c, unsigned decoders, uint64_t rowBytes) {
        return decoders * (RowBufferBytes(c) + sizeof(SWorker) + 2 * kBandRows * rowBytes);
    }

    CStatus Start(CByteSource& src, const SDecoder& header, unsigned decoders, long memoryEach, const SPictureInfo& info) {
        m_width = info.width;
        m_height = info.height;
        m_rowBytes = size_t{info.width} * BytesPerPixel(info.layout);
        m_bands = (m_height + kBandRows - 1) / kBandRows;
        for (unsigned i = 0; i < decoders; ++i) {
            m_workers.emplace_back(new (std::nothrow) SWorker);
            SWorker* w = m_workers.back().get();
            if (w == nullptr) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the JPEG decoders");
            CStatus st = AllocateBuffer(2 * kBandRows * uint64_t{m_rowBytes} + 1, w->rows);
            if (!st.ok()) return st;
            SExif ignored;
            HeedAs(w->decoder, header);
            if (!ReadHeaderFrom(&w->decoder, &src, &w->chunks, &ignored)) return JpegError(w->decoder);
            w->decoder.cinfo.mem->max_memory_to_use = memoryEach;
            if (!StartRows(&w->decoder)) return JpegError(w->decoder);
        }
        for (unsigned i = 0; i < decoders; ++i) {
            try {
                m_workers[i]->thread = std::thread(&CJpegBands::Work, this, i);
            } catch (const std::system_error&) {
                Stop();
                return CStatus::Fail(EStatus::OutOfMemory, "cannot start the JPEG decoders' threads");
            }
        }
        return CStatus::Success();
    }

    CStatus ReadRows(uint8_t* rows, ptrdiff_t stride, uint32_t count) {
        for (uint32_t r = 0; r < count; ++r, ++m_next) {
            const uint32_t band = m_next / kBandRows;
            SWorker& w = *m_workers[band % m_workers.size()];
            const unsigned half = (band / static_cast<uint32_t>(m_workers.size())) % 2;
            if (m_next % kBandRows == 0) {
                std::unique_lock<std::mutex> l(m_lock);
                m_changed.wait(l, [&] { return w.held[half] == static_cast<int64_t>(band) || w.failed; });
                if (w.held[half] != static_cast<int64_t>(band)) return JpegError(w.decoder);
            }
            std::memcpy(rows + static_cast<ptrdiff_t>(r) * stride,
                        w.rows.get() + (half * size_t{kBandRows} + m_next % kBandRows) * m_rowBytes, m_rowBytes);
            if (m_next % kBandRows == kBandRows - 1 || m_next + 1 == m_height) {
                std::lock_guard<std::mutex> l(m_lock);
                w.held[half] = -1;  // free for its decoder's next band
                m_changed.notify_all();
            }
        }
        return CStatus::Success();
    }

    // After the last row: every decoder done, the one of the last band through to the end.
    CStatus Finish() {
        for (auto& w : m_workers)
            if (w->thread.joinable()) w->thread.join();
        for (auto& w : m_workers)
            if (w->failed) return JpegError(w->decoder);
        return CStatus::Success();
    }

private:
    struct SWorker {
        SDecoder decoder;
        SChunkSource chunks{};
        ByteBuffer rows;              // two bands
        int64_t held[2] = {-1, -1};   // the band each half holds, ready to be handed on; -1: free
        bool failed = false;
        std::thread thread;
    };

    void Work(unsigned index) {
        SWorker& w = *m_workers[index];
        const uint32_t step = static_cast<uint32_t>(m_workers.size());
        bool ok = true;
        uint32_t band = index;
        for (uint32_t k = 0; ok && band < m_bands; ++k, band += step) {
            const unsigned half = k % 2;
            {
                std::unique_lock<std::mutex> l(m_lock);
                m_changed.wait(l, [&] { return m_stop || w.held[half] == -1; });
                if (m_stop) return;
            }
            const uint32_t first = band * kBandRows;
            const uint32_t rows = m_height - first < kBandRows ? m_height - first : kBandRows;
            ok = SkipTo(&w.decoder, first) &&
                 NextRows(&w.decoder, w.rows.get() + half * size_t{kBandRows} * m_rowBytes, static_cast<ptrdiff_t>(m_rowBytes), rows);
            if (ok && band + 1 == m_bands) ok = FinishRows(&w.decoder);
            std::lock_guard<std::mutex> l(m_lock);
            if (ok) {
                w.held[half] = band;
            } else {
                w.failed = true;
            }
            m_changed.notify_all();
        }
    }

    void Stop() {
        {
            std::lock_guard<std::mutex> l(m_lock);
            m_stop = true;
        }
        m_changed.notify_all();
        for (auto& w : m_workers)
            if (w->thread.joinable()) w->thread.join();
    }

    std::vector<std::unique_ptr<SWorker>> m_workers;
    std::mutex m_lock;
    std::condition_variable m_changed;
    uint32_t m_width = 0, m_height = 0, m_bands = 0, m_next = 0;
    size_t m_rowBytes = 0;
    bool m_stop = false;
};

// A picture as stored, as rows in order from one decoder (a picture of several
// scans keeps its coefficients, libjpeg's own memory, and gives its rows after its last scan).
class CJpegReader final : public CRowReader {
public:
    // The rows as stored; the EXIF orientation is reported (SPictureInfo::orientation), for the
    // chain to turn them.
    CStatus Open(CByteSource& src, const SReadOptions& options) {
        SExif exif;
        m_decoder.fileBytes = src.Size();
        m_decoder.error.maxScanBlocks = ScanBlocksAllowed(options.limits, src.Size());
        Heed(m_decoder, options);
        if (!ReadHeaderFrom(&m_decoder, &src, &m_chunks, &exif)) return JpegError(m_decoder);
        m_info.orientation = exif.orientation;
        jpeg_decompress_struct& c = m_decoder.cinfo;
        if (c.num_components != 1 && c.num_components != 3 && c.num_components != 4)
            return CStatus::Fail(EStatus::Unsupported, "only gray, colour and CMYK pictures are read");
        if (c.image_width == 0 || c.image_height == 0)
            return CStatus::Fail(EStatus::BadPicture, "the picture has no pixels (its width or height is 0)");
        const uint64_t size = src.Size();
        CStatus st = CheckPictureSize(options.limits, c.image_width, c.image_height, &size);
        if (!st.ok()) return st;
        // libjpeg's rows and coefficients before any of it is allocated; libjpeg may then take
        // what is left for the coefficients, and no more.
        const uint64_t coefficients = CoefficientBytes(m_decoder), rest = RowBufferBytes(c) + sizeof m_chunks;
        if (!(st = CheckMemory(options.limits, size, rest + coefficients, "the picture's decoder")).ok()) return st;
        m_info.readerBytes = rest + coefficients;
        m_info.layout = c.out_color_space == JCS_CMYK ? ERowLayout::Cmyk
                        : c.out_color_space == JCS_GRAYSCALE ? ERowLayout::Gray : ERowLayout::Rgb;
        m_info.resolution = ResolutionOf(c, exif);
        const uint64_t left = MemoryBudget(options.limits, size) - rest;
        auto libjpegLimit = [](uint64_t bytes) { return bytes > static_cast<uint64_t>(LONG_MAX) ? LONG_MAX : static_cast<long>(bytes); };
        const unsigned scale = DecodeScale(options, c, exif.orientation);
        // Several decoders where they pay and their rows fit the budget (a picture decoded at
        // its full size); one where their memory or threads cannot be had.
        const unsigned decoders = scale == 1 ? CJpegBands::DecodersFor(m_decoder, options.threads) : 1;
        const uint64_t rowBytes = uint64_t{c.image_width} * BytesPerPixel(m_info.layout);
        if (decoders > 1 && CheckMemory(options.limits, size, rest + CJpegBands::MemoryFor(c, decoders, rowBytes), "").ok()) {
            m_info.width = c.image_width;
            m_info.height = c.image_height;
            m_bands.reset(new (std::nothrow) CJpegBands);
            if (m_bands) {
                m_info.readerBytes = rest + CJpegBands::MemoryFor(c, decoders, rowBytes);
                if ((st = m_bands->Start(src, m_decoder, decoders, libjpegLimit(left / decoders), m_info)).ok()) return st;
                if (st.kind != EStatus::OutOfMemory) return st;
                m_bands.reset();
                m_info.readerBytes = rest + coefficients;
            }
        }
        c.mem->max_memory_to_use = libjpegLimit(left);
        if (!ScaleOutput(&m_decoder, scale) || !StartRows(&m_decoder)) return JpegError(m_decoder);
        if (scale > 1) m_info.decoded = SDecodeScale{scale, c.image_width, c.image_height};
        m_info.width = c.output_width;
        m_info.height = c.output_height;
        return CStatus::Success();
    }
    uint32_t PreferredRows() const override { return static_cast<uint32_t>(m_decoder.cinfo.rec_outbuf_height); }
    unsigned Threads() const override { return m_bands ? m_bands->Decoders() : 1; }
    CStatus ReadRows(uint8_t* rows, ptrdiff_t stride, uint32_t count) override {
        if (m_bands) return m_bands->ReadRows(rows, stride, count);
        return NextRows(&m_decoder, rows, stride, count) ? CStatus::Success() : JpegError(m_decoder);
    }
    CStatus Finish() override {
        if (m_bands) return m_bands->Finish();
        return FinishRows(&m_decoder) ? CStatus::Success() : JpegError(m_decoder);
    }

private:
    SDecoder m_decoder;  // the header's; the rows' too unless several decoders give them
    SChunkSource m_chunks{};
    std::unique_ptr<CJpegBands> m_bands;
};

}  // namespace

CStatus ReadJpeg(CByteSource& src, const SReadOptions& options, SGrayPlane& out) {
    CJpegReader rows;
    const CStatus st = rows.Open(src, options);
    if (!st.ok()) return st;
    return GrayPlaneOfRows(rows, options, src.Size(), out);
}

CStatus OpenJpegRows(CByteSource& src, const SReadOptions& options, std::unique_ptr<CRowReader>& out) {
    std::unique_ptr<CJpegReader> r(new (std::nothrow) CJpegReader);
    if (!r) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the reader");
    const CStatus st = r->Open(src, options);
    if (st.ok()) out = std::move(r);
    return st;
}

}  // namespace tbd
