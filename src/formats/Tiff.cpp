// TIFF through libtiff. Only the first page of a file is read; its orientation tag is reported
// with the rows as stored, for the chain's orientation stage.
//
// Strips and tiles are decoded in the order they are stored, each once, so that the time is
// the file's own (a picture stored as one compressed strip is not decoded again for every
// band): strips a row at a time through libtiff's scanline reader (planes stored apart each
// through a handle of their own, so that no strip is started twice), tiles a row of tiles at
// a time, each only as far down as the picture goes.
//
// Gray (1 to 16 bits), palette (1 to 8 bits), RGB and CMYK (8 or 16 bits), with straight or
// premultiplied ("associated") alpha, are unpacked here into 8-bit rows, and YCbCr in JPEG
// through libjpeg's own conversion (JPEGCOLORMODE_RGB). What only libtiff's RGBA reader
// knows (old-style JPEG, subsampled YCbCr outside JPEG, CIE L*a*b*, LogLuv, odd bit depths)
// goes through it as libtiff's own tools use it: whole strips or tiles from their first row,
// in order. It gives colour premultiplied by alpha, whatever the file stored.
//
// Every buffer, this reader's and libtiff's, is judged against the memory budget before it
// is allocated, and libtiff may allocate no single block beyond it. Damaged or missing JPEG
// data inside a TIFF fails the picture, as it does in a JPEG file.
//
// Written: 1 bit per pixel, CCITT Group 4, white as 0 (as fax and document systems keep it),
// with the picture's resolution (72 dpi when it has none); gray levels as gray where the depth
// holds them exactly, else as a palette, and colours as a palette, at 1, 2, 4 or 8 bits,
// Deflate-compressed.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "CheckedSize.h"
#include "FormatCodecs.h"
#include "PackedRows.h"

namespace tbd {
namespace {

// --- Messages

// The first error libtiff reports for one file, and the first warning of its JPEG codec that
// says the data is damaged or missing (libjpeg would fill the rest with gray); other warnings
// are dropped (libtiff would print them).
struct SMessages {
    char first[160] = {};
    char corrupt[160] = {};
};

int OnError(TIFF*, void* user, const char* /*module*/, const char* fmt, va_list ap) {
    SMessages* m = static_cast<SMessages*>(user);
    if (m->first[0] == '\0') std::vsnprintf(m->first, sizeof m->first, fmt, ap);
    return 1;
}

// libjpeg's words for data that is damaged or missing. Extraneous bytes before a marker lose
// nothing, and a bad ICC block only the profile, which is not used.
bool SaysDataIsDamaged(const char* text) {
    if (std::strncmp(text, "Corrupt JPEG data", 17) == 0)
        return std::strstr(text, "extraneous bytes") == nullptr && std::strstr(text, "ICC") == nullptr;
    return std::strncmp(text, "Premature end of JPEG file", 26) == 0 ||
           std::strncmp(text, "Inconsistent progression sequence", 33) == 0 ||
           std::strncmp(text, "Invalid SOS parameters", 22) == 0;
}

int OnWarning(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    SMessages* m = static_cast<SMessages*>(user);
    if (module == nullptr || std::strcmp(module, "JPEGLib") != 0 || m->corrupt[0] != '\0') return 1;
    char text[sizeof m->corrupt];
    std::vsnprintf(text, sizeof text, fmt, ap);
    if (SaysDataIsDamaged(text)) std::memcpy(m->corrupt, text, sizeof text);
    return 1;
}

CStatus Damaged(const SMessages& m, const char* otherwise) {
    return CStatus::Fail(EStatus::BadPicture, m.first[0] != '\0' ? m.first : otherwise);
}

// --- Reading through a byte source

struct SReader {
    CByteSource* src;
    uint64_t pos;
};

tmsize_t ReadProc(thandle_t h, void* buf, tmsize_t n) {
    SReader& r = *static_cast<SReader*>(h);
    if (n < 0) return -1;
    const uint64_t size = r.src->Size();
    const uint64_t want = r.pos >= size ? 0 : (size - r.pos < static_cast<uint64_t>(n) ? size - r.pos : static_cast<uint64_t>(n));
    if (want > 0 && !r.src->ReadAt(r.pos, static_cast<uint8_t*>(buf), static_cast<size_t>(want))) return -1;
    r.pos += want;
    return static_cast<tmsize_t>(want);
}

tmsize_t NoWriteProc(thandle_t, void*, tmsize_t) { return -1; }

toff_t SeekProc(thandle_t h, toff_t off, int whence) {
    SReader& r = *static_cast<SReader*>(h);
    const uint64_t base = whence == SEEK_CUR ? r.pos : whence == SEEK_END ? r.src->Size() : 0;
    r.pos = base + off;
    return r.pos;
}

int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) { return static_cast<SReader*>(h)->src->Size(); }

int MapProc(thandle_t h, void** base, toff_t* size) {
    SReader& r = *static_cast<SReader*>(h);
    if (r.src->Data() == nullptr) return 0;
    *base = const_cast<uint8_t*>(r.src->Data());
    *size = r.src->Size();
    return 1;
}

void UnmapProc(thandle_t, void*, toff_t) {}

struct STiffClose {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
struct SOptionsFree {
    void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};
using TiffHandle = std::unique_ptr<TIFF, STiffClose>;

TIFFOpenOptions* OptionsFor(SMessages& m, uint64_t maxAllocation) {
    TIFFOpenOptions* o = TIFFOpenOptionsAlloc();
    if (o != nullptr) {
        TIFFOpenOptionsSetErrorHandlerExtR(o, OnError, &m);
        TIFFOpenOptionsSetWarningHandlerExtR(o, OnWarning, &m);
        if (maxAllocation != 0)
            TIFFOpenOptionsSetMaxSingleMemAlloc(o, maxAllocation > static_cast<uint64_t>(INT64_MAX / 2)
                                                       ? INT64_MAX / 2
                                                       : static_cast<tmsize_t>(maxAllocation));
    }
    return o;
}

// One open handle on the file, with its read position.
struct SOpenFile {
    SReader reader;
    TiffHandle tif;
};

CStatus OpenTiff(CByteSource& src, TIFFOpenOptions* options, const SMessages& messages, SOpenFile& out) {
    out.reader = SReader{&src, 0};
    out.tif.reset(TIFFClientOpenExt("input", "rm", &out.reader, ReadProc, NoWriteProc, SeekProc, CloseProc, SizeProc,
                                    MapProc, UnmapProc, options));
    return out.tif ? CStatus::Success() : Damaged(messages, "cannot read the header");
}

// --- What the first directory says

struct STiffPicture {
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE, planar = PLANARCONFIG_CONTIG;
    uint16_t compression = COMPRESSION_NONE, sampleFormat = SAMPLEFORMAT_UINT, orientation = ORIENTATION_TOPLEFT;
    uint16_t inkSet = INKSET_CMYK, extraCount = 0;
    const uint16_t* extraKinds = nullptr;
    bool tiled = false;
    uint32_t tileWidth = 0, tileLength = 0, rowsPerStrip = 0;
    SResolution resolution;
};

STiffPicture Describe(TIFF* t) {
    STiffPicture p;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &p.width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &p.height);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &p.bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &p.samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &p.planar);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &p.compression);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &p.sampleFormat);
    TIFFGetFieldDefaulted(t, TIFFTAG_ORIENTATION, &p.orientation);
    TIFFGetFieldDefaulted(t, TIFFTAG_INKSET, &p.inkSet);
    TIFFGetFieldDefaulted(t, TIFFTAG_EXTRASAMPLES, &p.extraCount, &p.extraKinds);
    if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &p.photometric))
        p.photometric = p.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;  // as libtiff's readers guess
    p.tiled = TIFFIsTiled(t) != 0;
    if (p.tiled) {
        TIFFGetField(t, TIFFTAG_TILEWIDTH, &p.tileWidth);
        TIFFGetField(t, TIFFTAG_TILELENGTH, &p.tileLength);
    } else {
        TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &p.rowsPerStrip);
        if (p.rowsPerStrip == 0 || p.rowsPerStrip > p.height) p.rowsPerStrip = p.height;
    }
    float x = 0, y = 0;
    uint16_t unit = RESUNIT_INCH;
    if (TIFFGetField(t, TIFFTAG_XRESOLUTION, &x) && x > 0) {
        if (!TIFFGetField(t, TIFFTAG_YRESOLUTION, &y) || !(y > 0)) y = x;
        TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
        if (unit == RESUNIT_INCH || unit == RESUNIT_CENTIMETER)
            p.resolution = SResolution::Of(x, y, unit == RESUNIT_INCH ? EResolutionUnit::Inch : EResolutionUnit::Centimetre);
    }
    return p;
}

// The colour samples of a pixel its photometric interpretation names (0 where it names none
// this reader knows).
uint32_t ColourSamples(uint16_t photometric) {
    switch (photometric) {
        case PHOTOMETRIC_MINISWHITE:
        case PHOTOMETRIC_MINISBLACK:
        case PHOTOMETRIC_PALETTE: return 1;
        case PHOTOMETRIC_RGB:
        case PHOTOMETRIC_YCBCR: return 3;
        case PHOTOMETRIC_SEPARATED: return 4;
        default: return 0;
    }
}

// --- Samples unpacked here

// How the stored samples of a pixel become an 8-bit pixel of a row layout GrayRow reads.
struct SUnpack {
    ERowLayout layout = ERowLayout::Gray;
    uint32_t channels = 1;  // samples taken for a pixel: colour, then alpha if it is used
    uint32_t stored = 1;    // samples stored for a pixel in one plane (1 when planes are apart)
    uint32_t bits = 8;
    bool apart = false;  // each channel in a plane of its own
    bool whiteIsZero = false;
    const uint16_t* map[3] = {};  // a palette's red, green, blue
    int mapShift = 8;             // 16-bit entries; 0 for files that wrote 8-bit ones
    // Whether a stored row is the layout's row as it is, to be given to GrayRow unchanged.
    bool Direct() const { return bits == 8 && !apart && stored == channels && !whiteIsZero && map[0] == nullptr; }
};

// The unpacking of a picture whose samples this reader knows, or false for libtiff's RGBA reader.
bool SamplesRoute(TIFF* t, const STiffPicture& p, SUnpack& u) {
    if (p.sampleFormat != SAMPLEFORMAT_UINT && p.sampleFormat != SAMPLEFORMAT_VOID) return false;
    const uint16_t alphaKind = p.extraCount > 0 ? p.extraKinds[0] : EXTRASAMPLE_UNSPECIFIED;
    const bool contig = p.planar == PLANARCONFIG_CONTIG;
    uint32_t colours = 0;
    bool eightOrSixteen = p.bits == 8 || p.bits == 16;
    switch (p.photometric) {
        case PHOTOMETRIC_MINISWHITE:
        case PHOTOMETRIC_MINISBLACK:
            if (p.bits != 1 && p.bits != 2 && p.bits != 4 && !eightOrSixteen) return false;
            colours = 1;
            u.whiteIsZero = p.photometric == PHOTOMETRIC_MINISWHITE;
            u.layout = ERowLayout::Gray;
            break;
        case PHOTOMETRIC_PALETTE: {
            if (p.bits > 8 || (p.bits & (p.bits - 1)) != 0) return false;
            if (!TIFFGetField(t, TIFFTAG_COLORMAP, &u.map[0], &u.map[1], &u.map[2])) return false;
            // Some writers store 8-bit entries in the 16-bit fields; libtiff's readers take
            // them as they are when no entry is above 255.
            u.mapShift = 0;
            for (uint32_t i = 0; i < (1u << p.bits); ++i)
                if (u.map[0][i] > 255 || u.map[1][i] > 255 || u.map[2][i] > 255) u.mapShift = 8;
            colours = 1;
            u.layout = ERowLayout::Rgb;
            break;
        }
        case PHOTOMETRIC_RGB:
            if (!eightOrSixteen) return false;
            colours = 3;
            u.layout = ERowLayout::Rgb;
            break;
        case PHOTOMETRIC_SEPARATED:
            if (!eightOrSixteen || p.inkSet != INKSET_CMYK || p.samples - p.extraCount != 4) return false;
            colours = 4;
            u.layout = ERowLayout::Cmyk;
            break;
        case PHOTOMETRIC_YCBCR:
            // libjpeg turns the samples into RGB itself, at any subsampling.
            if (p.compression != COMPRESSION_JPEG || !contig || p.bits != 8) return false;
            if (!TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB)) return false;
            colours = 3;
            u.layout = ERowLayout::Rgb;
            break;
        default: return false;
    }
    if (p.samples < colours) return false;
    u.channels = colours;
    const bool alpha = p.samples > colours && colours != 4 && p.photometric != PHOTOMETRIC_PALETTE &&
                       (alphaKind == EXTRASAMPLE_ASSOCALPHA || alphaKind == EXTRASAMPLE_UNASSALPHA);
    if (alpha) {
        u.channels = colours + 1;
        const bool premultiplied = alphaKind == EXTRASAMPLE_ASSOCALPHA;
        u.layout = colours == 1 ? (premultiplied ? ERowLayout::GrayAlphaPremultiplied : ERowLayout::GrayAlpha)
                                : (premultiplied ? ERowLayout::RgbaPremultiplied : ERowLayout::Rgba);
    }
    u.bits = p.bits;
    u.stored = contig ? (p.photometric == PHOTOMETRIC_YCBCR ? 3 : p.samples) : 1;
    u.apart = !contig && u.channels > 1;
    return true;
}

inline uint32_t SampleAt(const uint8_t* row, uint64_t index, uint32_t bits) {
    switch (bits) {
        case 8: return row[index];
        case 16: {
            uint16_t v;  // libtiff gives 16-bit samples in the host's byte order
            std::memcpy(&v, row + 2 * index, 2);
            return v;
        }
        default: {
            const uint64_t bit = index * bits;
            return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        }
    }
}

inline uint8_t EightBits(uint32_t v, uint32_t bits) {
    switch (bits) {
        case 16: return EightBitOf(v);
        case 8: return static_cast<uint8_t>(v);
        case 4: return static_cast<uint8_t>(v * 17);
        case 2: return static_cast<uint8_t>(v * 85);
        default: return v != 0 ? 255 : 0;
    }
}

// Pixels [first, first + count) of stored rows as 8-bit pixels of the layout. `planes[c]`
// holds channel c (all the same row when the samples are contiguous).
void Unpack(const SUnpack& u, const uint8_t* const planes[4], uint32_t first, uint32_t count, uint8_t* out) {
    for (uint32_t x = first; x < first + count; ++x) {
        for (uint32_t c = 0; c < u.channels; ++c) {
            const uint64_t index = u.apart ? x : uint64_t{x} * u.stored + c;
            const uint32_t v = SampleAt(u.apart ? planes[c] : planes[0], index, u.bits);
            if (u.map[0] != nullptr) {
                *out++ = static_cast<uint8_t>(u.map[0][v] >> u.mapShift);
                *out++ = static_cast<uint8_t>(u.map[1][v] >> u.mapShift);
                *out++ = static_cast<uint8_t>(u.map[2][v] >> u.mapShift);
                continue;
            }
            const uint8_t e = EightBits(v, u.bits);
            *out++ = c == 0 && u.whiteIsZero ? static_cast<uint8_t>(255 - e) : e;
        }
    }
}

// The planes a picture's channels are read from: one for contiguous samples, else the first
// `channels` of them.
uint32_t PlanesRead(const STiffPicture& p, const SUnpack& u) { return p.planar == PLANARCONFIG_CONTIG ? 1 : u.channels; }

// Stored samples straight from the file, for pictures stored without compression: the bytes
// a row needs are read where its strip or tile begins, whatever byte count the file gives
// (some writers count more than there is), and given as libtiff's decoder would give them:
// 16-bit samples in the host's byte order, the first pixel of a byte in its high bits.
class CRawSamples {
public:
    CRawSamples(CByteSource& src, TIFF* t, uint32_t bits) : m_src(src), m_tif(t) {
        uint16_t fill = FILLORDER_MSB2LSB;
        TIFFGetFieldDefaulted(t, TIFFTAG_FILLORDER, &fill);
        m_bSwab = bits == 16 && TIFFIsByteSwapped(t);
        m_bReverse = fill == FILLORDER_LSB2MSB;
    }
    // n bytes from `offset` into strip or tile `index`.
    bool Read(uint32_t index, uint64_t offset, uint8_t* dst, size_t n) {
        const uint64_t start = TIFFGetStrileOffset(m_tif, index);
        if (start == 0 || start > m_src.Size() || offset > m_src.Size() - start || n > m_src.Size() - start - offset)
            return false;
        if (!m_src.ReadAt(start + offset, dst, n)) return false;
        if (m_bSwab) TIFFSwabArrayOfShort(reinterpret_cast<uint16_t*>(dst), static_cast<tmsize_t>(n / 2));
        if (m_bReverse) TIFFReverseBits(dst, static_cast<tmsize_t>(n));
        return true;
    }

private:
    CByteSource& m_src;
    TIFF* m_tif;
    bool m_bSwab = false, m_bReverse = false;
};

CStatus RunsPastTheEnd() { return CStatus::Fail(EStatus::BadPicture, "the picture's data runs past the end of the file"); }

// Pixels [first, first + count) of stored rows as a row of the layout: the stored bytes as they
// are where they are that row already, else unpacked.
void RowOfStored(const SUnpack& u, const uint8_t* const planes[4], uint32_t first, uint32_t count, uint8_t* out) {
    if (u.Direct()) {
        std::memcpy(out, planes[0] + size_t{first} * u.channels, size_t{count} * u.channels);
    } else {
        Unpack(u, planes, first, count, out);
    }
}

// How a picture's rows are decoded: strips a row at a time, a row of tiles at a time, or
// libtiff's RGBA reader a strip or a row of tiles at a time.
enum class ERoute { StripRows, TileRows, Rgba };


// The memory a route takes beyond the plane: this reader's buffers and the largest one libtiff
// makes for it (a whole strip or tile for the RGBA reader; for the scanline reader a strip's
// raw bytes, which are part of the file and counted with it).
uint64_t WorkingMemory(TIFF* t, const STiffPicture& p, bool samples, uint32_t planes) {
    const uint64_t row = uint64_t{p.tiled ? p.tileWidth : p.width} * 4;
    if (samples && p.tiled) {
        const uint64_t rows = p.tileLength < p.height ? p.tileLength : p.height;
        return planes * TIFFTileRowSize64(t) * rows + row;
    }
    if (samples) return planes * TIFFScanlineSize64(t) + row;
    const uint64_t unitRows = p.tiled ? p.tileLength : p.rowsPerStrip;
    const uint64_t raster = row * (unitRows < p.height ? unitRows : p.height);
    return raster + (p.tiled ? TIFFTileSize64(t) : TIFFStripSize64(t)) + row;
}

// --- JPEG data inside a TIFF

// Whether the JPEG stream of one strip or tile is of several scans (progressive, or components
// in scans of their own), for which libjpeg keeps the coefficients of the whole strip or tile:
// its markers up to the first scan, read from the file. A stream that cannot be read that far
// counts as one of several scans.
bool JpegOfSeveralScans(CByteSource& src, uint64_t offset, uint64_t bytes) {
    uint8_t head[8192];
    if (offset == 0 || offset >= src.Size()) return true;
    const uint64_t left = src.Size() - offset;
    const size_t n = static_cast<size_t>(std::min<uint64_t>({bytes, left, sizeof head}));
    if (n < 4 || !src.ReadAt(offset, head, n) || head[0] != 0xFF || head[1] != 0xD8) return true;
    bool progressive = false;
    uint32_t components = 0;
    for (size_t at = 2; at + 4 <= n;) {
        if (head[at] != 0xFF) return true;
        const uint8_t marker = head[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        const size_t length = size_t{head[at + 2]} << 8 | head[at + 3];
        if (marker == 0xDA) return at + 4 < n ? progressive || head[at + 4] < components : true;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 9 >= n) return true;
            progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            components = head[at + 9];
        }
        at += 2 + length;
    }
    return true;
}

// The coefficients libjpeg may keep for one strip or tile of JPEG data (2 bytes a sample, the
// strip or tile rounded up to whole 16 x 16 blocks); 0 when none of its strips or tiles has
// several scans. The streams are looked at only when keeping them could break the budget.
uint64_t JpegCoefficients(CByteSource& src, TIFF* t, const STiffPicture& p, uint64_t otherMemory, uint64_t budget) {
    if (p.compression != COMPRESSION_JPEG) return 0;
    const uint64_t unitWidth = p.tiled ? p.tileWidth : p.width, unitRows = p.tiled ? p.tileLength : p.rowsPerStrip;
    const uint64_t samples = p.planar == PLANARCONFIG_CONTIG ? p.samples : 1;
    const uint64_t worst = (unitWidth + 15) / 16 * 16 * ((unitRows + 15) / 16 * 16) * samples * 2;
    if (otherMemory + worst <= budget) return 0;
    const uint32_t units = p.tiled ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
    for (uint32_t i = 0; i < units; ++i)
        if (JpegOfSeveralScans(src, TIFFGetStrileOffset(t, i), TIFFGetStrileByteCount(t, i))) return worst;
    return 0;
}

// How many scans one strip or tile of JPEG data holds: its SOS markers, read from the file in
// pieces (in entropy-coded data a 0xFF is followed by 0 or a restart marker, never by 0xDA).
uint64_t ScansIn(CByteSource& src, uint64_t offset, uint64_t bytes) {
    if (offset >= src.Size()) return 0;
    bytes = std::min(bytes, src.Size() - offset);
    uint8_t piece[16384];
    uint64_t scans = 0;
    bool afterFF = false;
    for (uint64_t at = 0; at < bytes;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(sizeof piece, bytes - at));
        if (!src.ReadAt(offset + at, piece, n)) break;
        for (size_t i = 0; i < n; ++i) {
            if (afterFF && piece[i] == 0xDA) ++scans;
            afterFF = piece[i] == 0xFF;
        }
        at += n;
    }
    return scans;
}

// The passes over 8 x 8 blocks that the scans of the JPEG strips or tiles make between them,
// held to what the file's size allows, as a JPEG file's are (libtiff's JPEG codec stops one
// stream at 100 scans, not a file of many streams). Each scan is counted over every component
// of its strip or tile, and as 16 blocks at least (its markers, and the decoder started for
// each strip or tile, cost about that: a file of many tiny tiles is many scans); a stream that
// several strips or tiles share is read once. The streams are read only when 100 scans of
// every strip or tile could break the limit.
CStatus CheckJpegScans(CByteSource& src, TIFF* t, const STiffPicture& p, const SLimits& limits, uint64_t fileBytes) {
    if (p.compression != COMPRESSION_JPEG) return CStatus::Success();
    const uint64_t unitWidth = p.tiled ? p.tileWidth : p.width, unitRows = p.tiled ? p.tileLength : p.rowsPerStrip;
    const uint64_t samples = p.planar == PLANARCONFIG_CONTIG ? p.samples : 1;
    const uint64_t blocks = (unitWidth + 7) / 8 * ((std::min<uint64_t>(unitRows, p.height) + 7) / 8) * samples + 16;
    const uint32_t units = p.tiled ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
    const uint64_t allowed = ScanBlocksAllowed(limits, fileBytes);
    if (units <= allowed / 100 / blocks) return CStatus::Success();
    std::unordered_map<uint64_t, uint64_t> scansAt;  // by offset
    uint64_t passes = 0;
    for (uint32_t i = 0; i < units; ++i) {
        const uint64_t offset = TIFFGetStrileOffset(t, i);
        auto known = scansAt.find(offset);
        const uint64_t scans = known != scansAt.end() ? known->second
                                                       : (scansAt[offset] = ScansIn(src, offset, TIFFGetStrileByteCount(t, i)));
        if (scans > (allowed - passes) / blocks) {
            char why[200];
            std::snprintf(why, sizeof why,
                          "more JPEG scans than its size allows: its strips or tiles hold more than %llu scans of %llu "
                          "blocks between them (a progressive picture has about ten)",
                          static_cast<unsigned long long>(allowed / blocks), static_cast<unsigned long long>(blocks - 16));
            return CStatus::Fail(EStatus::Unsupported, why);
        }
        passes += scans * blocks;
    }
    return CStatus::Success();
}

// The picture as decoded rows in stored order: strips a row at a time through libtiff's
// scanline reader (or read where they lie when they are not compressed), planes stored apart
// each through a handle of its own, so that no strip is started twice; tiles a row of tiles at
// a time, each only as far down as the picture goes; libtiff's RGBA reader whole strips or
// tiles from their first row, in order. A band of a strip's or a tile row's height is held.
class CTiffRows final : public CRowReader {
public:
    ~CTiffRows() override {
        if (m_rgbaBegun) TIFFRGBAImageEnd(&m_rgba);
    }

    // The rows as stored; the orientation tag is reported (SPictureInfo::orientation), for the
    // chain to turn them.
    CStatus Open(CByteSource& src, const SReadOptions& asked) {
        const SLimits& limits = asked.limits;
        const uint64_t fileBytes = src.Size();
        m_options.reset(OptionsFor(m_messages, MemoryBudget(limits, fileBytes)));
        if (!m_options) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the TIFF reader");
        m_files.emplace_back(new (std::nothrow) SOpenFile);
        if (!m_files.back()) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the TIFF reader");
        CStatus st = OpenTiff(src, m_options.get(), m_messages, *m_files[0]);
        if (!st.ok()) return st;
        TIFF* t = m_files[0]->tif.get();
        uint32_t width = 0, height = 0;
        if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height))
            return Damaged(m_messages, "no picture size");
        m_p = Describe(t);
        const STiffPicture& p = m_p;
        m_info.orientation = p.orientation >= ORIENTATION_TOPLEFT && p.orientation <= ORIENTATION_LEFTBOT ? p.orientation : 1;
        if (p.tiled && (p.tileWidth == 0 || p.tileLength == 0)) return Damaged(m_messages, "tiles of no size");
        if (!TIFFIsCODECConfigured(p.compression)) {
            char why[96];
            std::snprintf(why, sizeof why, "compression %u is not supported", p.compression);
            return CStatus::Fail(EStatus::Unsupported, why);
        }
        // Planes apart are read by their numbers: colours and extra samples that name more
        // planes than the pixel has samples are damage (libtiff names the ones left over).
        const uint32_t colours = ColourSamples(p.photometric);
        if (p.planar == PLANARCONFIG_SEPARATE && colours != 0 && colours + p.extraCount > p.samples) {
            char why[160];
            std::snprintf(why, sizeof why, "%u colour and %u extra samples a pixel in planes apart, of %u samples", colours,
                          p.extraCount, p.samples);
            return CStatus::Fail(EStatus::BadPicture, why);
        }
        const bool samples = SamplesRoute(t, p, m_unpack);
        char why[1024] = {};
        if (!samples && !TIFFRGBAImageOK(t, why)) return CStatus::Fail(EStatus::Unsupported, why);
        if (width == 0 || height == 0) return CStatus::Fail(EStatus::BadPicture, "the picture has no pixels (its width or height is 0)");
        // Compressed or not, a TIFF is held to what its size can back (1024 pixels a byte), and
        // its buffers to the memory budget, before anything is allocated for it.
        m_planes = samples ? PlanesRead(p, m_unpack) : 1;
        if (!(st = CheckPictureSize(limits, width, height, &fileBytes)).ok()) return st;
        m_route = !samples ? ERoute::Rgba : p.tiled ? ERoute::TileRows : ERoute::StripRows;
        m_layout = samples ? m_unpack.layout : ERowLayout::RgbaPremultiplied;
        const uint64_t rowBytes = uint64_t{width} * BytesPerPixel(m_layout);
        m_bandRows = m_route == ERoute::StripRows ? 0 : p.tiled ? p.tileLength : p.rowsPerStrip;
        if (m_bandRows > height) m_bandRows = height;
        uint64_t memory = uint64_t{m_bandRows} * rowBytes + WorkingMemory(t, p, samples, m_planes) + fileBytes;
        memory += JpegCoefficients(src, t, p, memory, MemoryBudget(limits, fileBytes));
        if (!(st = CheckMemory(limits, fileBytes, memory, "the picture's strips or tiles")).ok()) return st;
        if (!(st = CheckJpegScans(src, t, p, limits, fileBytes)).ok()) return st;
        if (p.compression == COMPRESSION_NONE) m_raw.reset(new (std::nothrow) CRawSamples(src, t, m_unpack.bits));
        if (m_route == ERoute::StripRows && !m_raw) {
            // A handle for each further plane, so that each reads its own strips in order.
            for (uint32_t c = 1; c < m_planes; ++c) {
                m_files.emplace_back(new (std::nothrow) SOpenFile);
                if (!m_files.back()) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the TIFF reader");
                if (!(st = OpenTiff(src, m_options.get(), m_messages, *m_files.back())).ok()) return st;
            }
        }
        if (m_bandRows > 0 && !(st = AllocateBuffer(m_bandRows * rowBytes + 1, m_band)).ok()) return st;
        if (!(st = StartRoute(t)).ok()) return st;
        m_info.width = width;
        m_info.height = height;
        m_info.layout = m_layout;
        m_info.resolution = p.resolution;
        return st;
    }

    uint32_t PreferredRows() const override { return m_bandRows; }

    CStatus ReadRows(uint8_t* rows, ptrdiff_t stride, uint32_t count) override {
        const size_t rowBytes = size_t{m_info.width} * BytesPerPixel(m_layout);
        for (uint32_t r = 0; r < count; ++r, ++m_next) {
            uint8_t* out = rows + static_cast<ptrdiff_t>(r) * stride;
            CStatus st;
            if (m_route == ERoute::StripRows) {
                st = StripRow(m_next, out);
            } else {
                if (m_next >= m_bandFirst + m_bandHeld) st = NextBand();
                if (st.ok()) std::memcpy(out, m_band.get() + size_t{m_next - m_bandFirst} * rowBytes, rowBytes);
            }
            if (!st.ok()) return st;
        }
        return CStatus::Success();
    }

    CStatus Finish() override {
        if (m_messages.corrupt[0] != '\0') return CStatus::Fail(EStatus::BadPicture, m_messages.corrupt);
        return CStatus::Success();
    }

private:
    CStatus StartRoute(TIFF* t) {
        const STiffPicture& p = m_p;
        CStatus st;
        if (m_route == ERoute::StripRows) {
            const uint64_t scanline = TIFFScanlineSize64(t);
            m_lineBytes = scanline + 8;
            st = AllocateBuffer(m_lineBytes, m_planes, m_lines);
        } else if (m_route == ERoute::TileRows) {
            m_tileRowBytes = TIFFTileRowSize64(t);
            m_tileBytes = m_tileRowBytes * m_bandRows + 8;
            st = AllocateBuffer(m_tileBytes, m_planes, m_lines);
        } else {
            char why[1024] = {};
            std::memset(&m_rgba, 0, sizeof m_rgba);
            if (!TIFFRGBAImageBegin(&m_rgba, t, 1, why)) return CStatus::Fail(EStatus::Unsupported, why);
            m_rgbaBegun = true;
            m_rgba.req_orientation = m_rgba.orientation;  // rows as stored: the orientation is applied after
            const uint32_t unitWidth = p.tiled ? p.tileWidth : p.width;
            st = AllocateBuffer(uint64_t{unitWidth} * m_bandRows, 4, m_lines);
        }
        return st;
    }

    // Stored row y of a stripped picture, as a row of the layout.
    CStatus StripRow(uint32_t y, uint8_t* out) {
        TIFF* t = m_files[0]->tif.get();
        const uint8_t* planes[4];
        for (uint32_t c = 0; c < 4; ++c) planes[c] = m_lines.get() + (c < m_planes ? c : 0) * m_lineBytes;
        const uint64_t scanline = m_lineBytes - 8;
        for (uint16_t c = 0; c < m_planes; ++c) {
            uint8_t* row = const_cast<uint8_t*>(planes[c]);
            if (m_raw) {
                if (!m_raw->Read(TIFFComputeStrip(t, y, c), (y % m_p.rowsPerStrip) * scanline, row, static_cast<size_t>(scanline)))
                    return RunsPastTheEnd();
            } else if (TIFFReadScanline(m_files[c]->tif.get(), row, y, c) < 0) {
                return Damaged(m_messages, "cannot decode the picture");
            }
        }
        RowOfStored(m_unpack, planes, 0, m_info.width, out);
        return CStatus::Success();
    }

    // The next row of tiles, or strip through the RGBA reader, into the band.
    CStatus NextBand() {
        TIFF* t = m_files[0]->tif.get();
        const STiffPicture& p = m_p;
        const uint32_t y0 = m_bandFirst + m_bandHeld;
        const uint32_t rows = p.height - y0 < m_bandRows ? p.height - y0 : m_bandRows;
        const size_t rowBytes = size_t{p.width} * BytesPerPixel(m_layout);
        const uint32_t unitWidth = p.tiled ? p.tileWidth : p.width;
        for (uint32_t x0 = 0; x0 < p.width; x0 += unitWidth) {
            const uint32_t columns = p.width - x0 < unitWidth ? p.width - x0 : unitWidth;
            if (m_route == ERoute::TileRows) {
                uint8_t* tile[4];
                for (uint32_t c = 0; c < m_planes; ++c) {
                    tile[c] = m_lines.get() + c * m_tileBytes;
                    const uint32_t index = TIFFComputeTile(t, x0, y0, 0, static_cast<uint16_t>(c));
                    const uint64_t bytes = m_tileRowBytes * rows;
                    if (m_raw) {
                        if (!m_raw->Read(index, 0, tile[c], static_cast<size_t>(bytes))) return RunsPastTheEnd();
                    } else if (TIFFReadEncodedTile(t, index, tile[c], static_cast<tmsize_t>(bytes)) < 0) {
                        return Damaged(m_messages, "cannot decode the picture");
                    }
                }
                for (uint32_t r = 0; r < rows; ++r) {
                    const uint8_t* row[4];
                    for (uint32_t c = 0; c < 4; ++c) row[c] = tile[c < m_planes ? c : 0] + r * m_tileRowBytes;
                    RowOfStored(m_unpack, row, 0, columns, m_band.get() + r * rowBytes + size_t{x0} * m_unpack.channels);
                }
                continue;
            }
            uint32_t* pixels = BufferAs<uint32_t>(m_lines);
            m_rgba.row_offset = static_cast<int>(y0);
            m_rgba.col_offset = static_cast<int>(x0);
            if (!TIFFRGBAImageGet(&m_rgba, pixels, columns, rows)) return Damaged(m_messages, "cannot decode the picture");
            for (uint32_t r = 0; r < rows; ++r) {
                const uint32_t* from = pixels + uint64_t{r} * columns;
                uint8_t* q = m_band.get() + r * rowBytes + size_t{x0} * 4;
                for (uint32_t x = 0; x < columns; ++x, q += 4) {
                    q[0] = static_cast<uint8_t>(TIFFGetR(from[x]));
                    q[1] = static_cast<uint8_t>(TIFFGetG(from[x]));
                    q[2] = static_cast<uint8_t>(TIFFGetB(from[x]));
                    q[3] = static_cast<uint8_t>(TIFFGetA(from[x]));
                }
            }
        }
        m_bandFirst = y0;
        m_bandHeld = rows;
        return CStatus::Success();
    }

    SMessages m_messages;
    std::unique_ptr<TIFFOpenOptions, SOptionsFree> m_options;
    std::vector<std::unique_ptr<SOpenFile>> m_files;
    std::unique_ptr<CRawSamples> m_raw;
    STiffPicture m_p;
    SUnpack m_unpack;
    ERoute m_route = ERoute::StripRows;
    ERowLayout m_layout = ERowLayout::Gray;
    uint32_t m_planes = 1, m_bandRows = 0, m_bandFirst = 0, m_bandHeld = 0, m_next = 0;
    uint64_t m_lineBytes = 0, m_tileRowBytes = 0, m_tileBytes = 0;
    ByteBuffer m_lines, m_band;
    TIFFRGBAImage m_rgba{};
    bool m_rgbaBegun = false;
};

// --- Writing to a byte sink: at offsets where it can place bytes (the library seeks back to
// finish the directory), else into memory, handed over when the file is complete (a pipe).

struct SWriter {
    CByteSink* sink = nullptr;
    bool place = false;
    uint8_t* data = nullptr;  // the file in memory, where it cannot be placed
    uint64_t size = 0, capacity = 0, pos = 0;
    bool failed = false, outOfMemory = false;
    ~SWriter() { std::free(data); }
};

tmsize_t WriterRead(thandle_t h, void* buf, tmsize_t n) {
    SWriter& w = *static_cast<SWriter*>(h);
    if (w.place) return 0;  // the file is only written
    const uint64_t left = w.pos >= w.size ? 0 : w.size - w.pos;
    const uint64_t got = left < static_cast<uint64_t>(n) ? left : static_cast<uint64_t>(n);
    if (got > 0) std::memcpy(buf, w.data + w.pos, static_cast<size_t>(got));
    w.pos += got;
    return static_cast<tmsize_t>(got);
}

tmsize_t WriterWrite(thandle_t h, void* buf, tmsize_t n) {
    SWriter& w = *static_cast<SWriter*>(h);
    const uint64_t end = w.pos + static_cast<uint64_t>(n);
    if (w.place) {
        if (!w.sink->WriteAt(w.pos, static_cast<const uint8_t*>(buf), static_cast<size_t>(n))) {
            w.failed = true;
            return -1;
        }
    } else {
        if (end > w.capacity) {
            uint64_t grown = w.capacity < 65536 ? 65536 : w.capacity;
            while (grown < end) grown *= 2;
            void* p = std::realloc(w.data, static_cast<size_t>(grown));
            if (p == nullptr) {
                w.failed = w.outOfMemory = true;
                return -1;
            }
            w.data = static_cast<uint8_t*>(p);
            w.capacity = grown;
        }
        if (w.pos > w.size) std::memset(w.data + w.size, 0, static_cast<size_t>(w.pos - w.size));
        std::memcpy(w.data + w.pos, buf, static_cast<size_t>(n));
    }
    w.pos = end;
    if (end > w.size) w.size = end;
    return n;
}

toff_t WriterSeek(thandle_t h, toff_t off, int whence) {
    SWriter& w = *static_cast<SWriter*>(h);
    const uint64_t base = whence == SEEK_CUR ? w.pos : whence == SEEK_END ? w.size : 0;
    w.pos = base + off;
    return w.pos;
}

toff_t WriterSize(thandle_t h) { return static_cast<SWriter*>(h)->size; }
int NoMap(thandle_t, void**, toff_t*) { return 0; }

// Rows a strip holds: a picture of up to 8 MiB at one bit a pixel is one strip, as fax and
// document systems expect; a larger one is cut into strips of at most that, so that a reader
// never needs more for one.
constexpr uint64_t kStripBytes = uint64_t{8} << 20;
// The library's buffer for a strip's compressed data, written out as it fills.
constexpr tmsize_t kWriteBuffer = 256 * 1024;

// 1 bit a pixel, CCITT Group 4, white as 0. Rows that arrive top first are encoded one by
// one as they come; rows that arrive bottom first are gathered a strip at a time and the
// strips written bottom first (a TIFF's strips may lie in the file in any order).
class CTiffWriter final : public CRowSink {
public:
    ~CTiffWriter() override { m_tif.reset(); }

    CStatus Start(const SOutputForm& form, CByteSink& sink) {
        if (form.width == 0 || form.height == 0) return CStatus::Fail(EStatus::Unsupported, "TIFF cannot hold an empty picture");
        m_options.reset(OptionsFor(m_messages, 0));
        if (!m_options) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the TIFF writer");
        m_file.sink = &sink;
        m_file.place = sink.CanPlace();
        m_width = form.width;
        m_height = form.height;
        m_bottomUp = form.rowsBottomUp;
        m_indexed = form.palette != nullptr;
        const unsigned bits = m_indexed ? static_cast<unsigned>(form.depth) : 1;
        m_bits = bits;
        m_rowBytes = static_cast<size_t>(PackedRowBytes(form.width, bits));
        const uint64_t perStrip = kStripBytes / m_rowBytes;
        m_stripRows = perStrip == 0 ? 1 : perStrip >= form.height ? form.height : static_cast<uint32_t>(perStrip);
        m_tif.reset(TIFFClientOpenExt("output", "w", &m_file, WriterRead, WriterWrite, WriterSeek, CloseProc, WriterSize,
                                      NoMap, UnmapProc, m_options.get()));
        if (!m_tif) return CStatus::Fail(EStatus::OutOfMemory, "cannot start the TIFF writer");
        TIFF* t = m_tif.get();
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, form.width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, form.height);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        if (!m_indexed) {
            TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        } else {
            // gray levels the depth holds as gray, else a palette of 16-bit entries
            const SDevicePalette& p = *form.palette;
            m_samples = StoredSamples(p, bits);
            TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, m_samples.gray ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_PALETTE);
            if (!m_samples.gray) {
                uint16_t map[3][256] = {};
                for (uint32_t k = 0; k < p.count; ++k) {
                    map[0][k] = static_cast<uint16_t>(p.native[k].r * 257);
                    map[1][k] = static_cast<uint16_t>(p.native[k].g * 257);
                    map[2][k] = static_cast<uint16_t>(p.native[k].b * 257);
                }
                TIFFSetField(t, TIFFTAG_COLORMAP, map[0], map[1], map[2]);
            }
        }
        TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, m_stripRows);
        // Baseline TIFF asks for a resolution; 72 dpi stands for none, as in BMP files. A
        // resolution the stages scaled beyond what the fields of every format hold is none.
        const SResolution r = form.resolution.InWholeInches();
        const bool cm = r.unit == EResolutionUnit::Centimetre;
        if (r.known() || !form.resolutionGiven) {
            TIFFSetField(t, TIFFTAG_XRESOLUTION, r.known() ? r.x : 72.0);
            TIFFSetField(t, TIFFTAG_YRESOLUTION, r.known() ? r.y : 72.0);
            TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, cm ? RESUNIT_CENTIMETER : RESUNIT_INCH);
        }
        if (TIFFWriteBufferSetup(t, nullptr, kWriteBuffer) != 1) return Failed("cannot start the TIFF writer");
        const uint64_t held = m_bottomUp ? uint64_t{m_stripRows} * m_rowBytes : m_rowBytes;
        CStatus st = AllocateBuffer(held + 1, m_rows);
        if (st.ok() && m_indexed) st = AllocateBuffer(uint64_t{form.width} + 1, m_values);
        return st;
    }

    CStatus Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) override {
        for (uint32_t r = 0; r < count; ++r, ++m_done) {
            const uint8_t* g = rows + static_cast<ptrdiff_t>(r) * stride;
            if (!m_bottomUp) {
                PackOne(g, m_rows.get());
                if (TIFFWriteScanline(m_tif.get(), m_rows.get(), m_done, 0) < 0) return Failed("cannot encode the picture");
                continue;
            }
            // Row y from the top, arriving bottom first: its place in its strip.
            const uint32_t y = m_height - 1 - m_done;
            const uint32_t strip = y / m_stripRows;
            const uint32_t first = strip * m_stripRows;
            PackOne(g, m_rows.get() + size_t{y - first} * m_rowBytes);
            if (y == first) {
                const uint32_t rowsIn = m_height - first < m_stripRows ? m_height - first : m_stripRows;
                if (TIFFWriteEncodedStrip(m_tif.get(), strip, m_rows.get(), static_cast<tmsize_t>(rowsIn * m_rowBytes)) < 0)
                    return Failed("cannot encode the picture");
            }
        }
        return CStatus::Success();
    }

    CStatus Close() override {
        if (m_done != m_height) return CStatus::Fail(EStatus::Internal, "fewer rows than the picture holds");
        if (!TIFFWriteDirectory(m_tif.get())) return Failed("cannot finish the file");
        m_tif.reset();
        if (m_file.failed) return Failed("cannot finish the file");
        if (!m_file.place && !m_file.sink->Write(m_file.data, static_cast<size_t>(m_file.size)))
            return CStatus::Fail(EStatus::WriteOutput, "cannot write the output");
        return CStatus::Success();
    }

private:
    // A row as stored: two levels 1 for black, or a palette's samples at m_bits.
    void PackOne(const uint8_t* row, uint8_t* out) {
        if (!m_indexed) {
            PackTwoLevelRow(row, m_width, true, out);
            return;
        }
        PackStoredRow(m_samples, row, m_width, m_bits, m_values.get(), out);
    }

    CStatus Failed(const char* otherwise) const {
        if (m_file.outOfMemory) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the output");
        if (m_file.failed) return CStatus::Fail(EStatus::WriteOutput, "cannot write the output");
        return CStatus::Fail(EStatus::Internal, m_messages.first[0] ? m_messages.first : otherwise);
    }

    SMessages m_messages;
    std::unique_ptr<TIFFOpenOptions, SOptionsFree> m_options;
    SWriter m_file;
    TiffHandle m_tif;
    uint32_t m_width = 0, m_height = 0, m_stripRows = 1, m_done = 0;
    bool m_bottomUp = false;
    bool m_indexed = false;  // rows of a palette's indices (gray levels or colours)
    unsigned m_bits = 1;
    SStoredSamples m_samples;
    size_t m_rowBytes = 0;
    ByteBuffer m_rows, m_values;
};

}  // namespace

CStatus ReadTiff(CByteSource& src, const SReadOptions& asked, SGrayPlane& out) {
    CTiffRows rows;
    const CStatus st = rows.Open(src, asked);
    if (!st.ok()) return st;
    return GrayPlaneOfRows(rows, asked, src.Size(), out);
}

CStatus OpenTiffRows(CByteSource& src, const SReadOptions& options, std::unique_ptr<CRowReader>& out) {
    std::unique_ptr<CTiffRows> r(new (std::nothrow) CTiffRows);
    if (!r) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the reader");
    const CStatus st = r->Open(src, options);
    if (st.ok()) out = std::move(r);
    return st;
}

CStatus OpenTiffWriter(const SOutputForm& form, CByteSink& sink, std::unique_ptr<CRowSink>& out) {
    std::unique_ptr<CTiffWriter> w(new (std::nothrow) CTiffWriter);
    if (!w) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the TIFF writer");
    CStatus st = w->Start(form, sink);
    if (st.ok()) out = std::move(w);
    return st;
}

}  // namespace tbd
