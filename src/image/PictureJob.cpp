#include "PictureJob.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "BmpDecode.h"
#include "BmpEncode.h"
#include "InputFile.h"
#include "OutputFile.h"

namespace tbd {
namespace {

constexpr size_t kSniffBytes = kJudgedBytes;

// The reader of the format a picture's first bytes show, or null (BMP, or none).
const SPictureReader* ReaderFor(const SCodecTable& codecs, const uint8_t* head, size_t n) {
    for (size_t i = 0; i < codecs.readerCount; ++i)
        if (codecs.readers[i].recognises(head, n)) return &codecs.readers[i];
    return nullptr;
}

// A failure of a format's reader says which format it was.
CStatus InFormat(const char* format, CStatus st) {
    if (st.kind == EStatus::NotBmp || st.kind == EStatus::Unsupported) {
        char reason[CStatus::kReasonBytes + 16];
        std::snprintf(reason, sizeof reason, "%s: %s", format, st.reason);
        st = CStatus::Fail(st.kind, reason, st.subject);  // cut to the reason's size
    }
    return st.About(ESubject::Input);
}

CStatus ReadBmp(CByteSource& src, const SImageOptions& options, SPicture& out) {
    CBMPImage image(options);
    if (!image.Load(src)) return image.GetLastStatus();
    image.ConvertToGray();
    if (!image.GetLastStatus().ok()) return image.GetLastStatus();
    out.gray.pixels = std::move(image.m_pGray);
    out.gray.width = static_cast<uint32_t>(image.m_nWidth);
    out.gray.height = static_cast<uint32_t>(image.RowCount());
    out.gray.bottomUp = image.m_nHeight > 0;
    out.fromBmp = true;
    out.bmpFile = image.m_fileHeader;
    out.bmpInfo = image.m_infoHeader;
    const int32_t x = image.m_infoHeader.biXPelsPerMeter, y = image.m_infoHeader.biYPelsPerMeter;
    if (x > 0 && y > 0) out.gray.resolution = SResolution::PerMetreOf(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    // The reserved bytes of an 8-bit picture's palette survive, as in the module's output.
    for (size_t k = 0; k < 256; ++k) out.paletteReserved[k] = image.m_bIndexIsGray ? image.m_pPalette[k].rgbReserved : 0;
    return CStatus::Success();
}

// The caller's resolution in place of the picture's own (a BMP input's header included,
// which its BMP output otherwise keeps as it is).
void SetResolution(SPicture& p, uint32_t dpi) {
    p.gray.resolution = SResolution::PerInch(dpi, dpi);
    if (p.fromBmp)
        p.bmpInfo.biXPelsPerMeter = p.bmpInfo.biYPelsPerMeter = static_cast<int32_t>(p.gray.resolution.XPerMetre());
}

// "not a BMP, PNM or PNG file", naming the formats read here.
std::string NotAnyFormat(const SCodecTable& codecs) {
    std::string text = "not a BMP";
    for (size_t i = 0; i < codecs.readerCount; ++i)
        text += std::string(i + 1 == codecs.readerCount ? " or " : ", ") + codecs.readers[i].name;
    return text + " file";
}

CStatus WriteBmp(const SPicture& p, int depth, CByteSink& sink) {
    BITMAPFILEHEADER file;
    BITMAPINFOHEADER info;
    if (p.fromBmp) {
        file = p.bmpFile;
        info = p.bmpInfo;
    } else {
        file.bfType = kBmpSignature;
        info.biWidth = static_cast<int32_t>(p.gray.width);
        info.biHeight = static_cast<int32_t>(p.gray.height);  // bottom-up, as most BMP files are
        info.biPlanes = 1;
        const SResolution& r = p.gray.resolution;
        const bool known = r.XPerMetre() != 0 && r.YPerMetre() != 0;
        info.biXPelsPerMeter = static_cast<int32_t>(known ? r.XPerMetre() : 2835);  // 72 dpi when unknown
        info.biYPelsPerMeter = static_cast<int32_t>(known ? r.YPerMetre() : 2835);
    }
    RGBQUAD palette[256];
    uint32_t entries = 256;
    if (depth == 1) {
        palette[0] = RGBQUAD{0, 0, 0, 0};
        palette[1] = RGBQUAD{255, 255, 255, 0};
        entries = 2;
        info.biBitCount = 1;
        info.biClrUsed = 2;
        info.biClrImportant = 0;
    } else {
        for (size_t k = 0; k < 256; ++k) {
            const uint8_t v = static_cast<uint8_t>(k);
            palette[k] = RGBQUAD{v, v, v, p.paletteReserved[k]};
        }
        info.biBitCount = 8;
    }
    // The plane's rows go out in the order the height's sign asks for.
    const bool storeBottomUp = info.biHeight > 0;
    const ptrdiff_t w = static_cast<ptrdiff_t>(p.gray.width);
    const uint8_t* first = p.gray.pixels.get();
    ptrdiff_t stride = w;
    if (storeBottomUp != p.gray.bottomUp && p.gray.height > 0) {
        first += static_cast<ptrdiff_t>(p.gray.height - 1) * w;
        stride = -w;
    }
    return EncodeBmp(SEncodeInput{&file, &info, palette, entries, first, stride}, sink);
}

bool EndsWith(const NativePath& name, const char* suffix) {
    const size_t n = std::strlen(suffix);
    if (name.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        NativeChar c = name[name.size() - n + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<NativeChar>(c - 'A' + 'a');
        if (c != static_cast<NativeChar>(suffix[i])) return false;
    }
    return true;
}

// Whether name ends in one of the extensions in a list such as ".tif.tiff".
bool HasExtension(const NativePath& name, const char* list) {
    for (const char* p = list; *p != '\0';) {
        const char* next = std::strchr(p + 1, '.');
        const std::string ext(p, next != nullptr ? static_cast<size_t>(next - p) : std::strlen(p));
        if (EndsWith(name, ext.c_str())) return true;
        if (next == nullptr) break;
        p = next;
    }
    return false;
}

const SPictureWriter* FindWriter(const SCodecTable& codecs, EOutputFormat format) {
    for (size_t i = 0; i < codecs.writerCount; ++i)
        if (codecs.writers[i].format == format) return &codecs.writers[i];
    return nullptr;
}

CStatus Unsupported(const char* why) { return CStatus::Fail(EStatus::Unsupported, why, ESubject::Output); }

}  // namespace

CStatus ChooseOutputFormat(const SJobOptions& options, const SCodecTable& codecs, const NativePath* outputName,
                           EOutputFormat& out, int& depth) {
    out = options.format;
    if (out == EOutputFormat::Auto) {
        out = EOutputFormat::Bmp;
        if (outputName != nullptr) {
            const NativePath name = NameOf(*outputName);
            for (size_t i = 0; i < codecs.writerCount; ++i)
                if (HasExtension(name, codecs.writers[i].extensions)) out = codecs.writers[i].format;
        }
    }
    if (out != EOutputFormat::Bmp && FindWriter(codecs, out) == nullptr)
        return Unsupported("that output format is not built into this library");
    if (options.depth != 0 && options.depth != 1 && options.depth != 8) return Unsupported("the output depth must be 1 or 8");
    depth = options.depth != 0 ? options.depth : out == EOutputFormat::Bmp ? 8 : 1;
    if (depth == 8 && (out == EOutputFormat::Pbm || out == EOutputFormat::Tiff))
        return Unsupported("PBM and CCITT G4 TIFF hold one bit per pixel: depth 8 is for BMP and PNG");
    return CStatus::Success();
}

SReadOptions ReadOptionsOf(const SJobOptions& options) {
    SReadOptions read;
    read.limits = options.image.limits;
    read.tone.rule = options.image.gray;
    read.tone.blackBackground = options.blackBackground;
    read.threads = options.halftone.threads;
    return read;
}

CStatus JudgeSignature(const SCodecTable& codecs, const uint8_t* head, size_t n) {
    if (LooksLikeBmp(head, n) || ReaderFor(codecs, head, n) != nullptr || codecs.readerCount == 0)
        return CStatus::Success();
    return CStatus::Fail(EStatus::NotBmp, NotAnyFormat(codecs).c_str(), ESubject::Input);
}

CStatus OpenPicture(const NativePath& path, const SCodecTable& codecs, std::unique_ptr<CByteSource>& out) {
    auto judge = [&codecs](const uint8_t* head, size_t n) { return JudgeSignature(codecs, head, n); };
    const InputJudge ref(judge);
    return OpenInputFile(path, out, &ref);
}

CStatus ReadAndHalftone(CByteSource& src, const SJobOptions& options, const SCodecTable& codecs, SPicture& out) {
    uint8_t head[kSniffBytes] = {};
    const size_t n = src.Size() < kSniffBytes ? static_cast<size_t>(src.Size()) : kSniffBytes;
    if (!src.ReadAt(0, head, n)) return CStatus::Fail(EStatus::OpenInput, "cannot read the input", ESubject::Input);
    CStatus st = JudgeSignature(codecs, head, n);
    if (!st.ok()) return st;
    const SPictureReader* reader = LooksLikeBmp(head, n) ? nullptr : ReaderFor(codecs, head, n);
    if (reader == nullptr) {
        st = InFormat("BMP", ReadBmp(src, options.image, out));
    } else {
        st = InFormat(reader->name, reader->read(src, ReadOptionsOf(options), out.gray));
    }
    if (!st.ok()) return st;
    if (options.dpi != 0) SetResolution(out, options.dpi);
    SGrayPlane& g = out.gray;
    return Halftone(options.halftone, g.pixels.get(), g.pixels.get(), g.width, g.height);
}

CStatus WritePicture(const SPicture& picture, EOutputFormat format, int depth, const SCodecTable& codecs,
                     CByteSink& sink) {
    if (format == EOutputFormat::Bmp || format == EOutputFormat::Auto) return WriteBmp(picture, depth, sink);
    const SPictureWriter* writer = FindWriter(codecs, format);
    if (writer == nullptr) return Unsupported("that output format is not built into this library");
    return writer->write(picture.gray, depth, sink);
}

CStatus RunJob(CByteSource& src, const SJobOptions& options, const SCodecTable& codecs, CByteSink& sink) {
    EOutputFormat format;
    int depth = 8;
    CStatus st = ChooseOutputFormat(options, codecs, nullptr, format, depth);
    if (!st.ok()) return st;
    SPicture picture;
    if (!(st = ReadAndHalftone(src, options, codecs, picture)).ok()) return st;
    return WritePicture(picture, format, depth, codecs, sink).About(ESubject::Output);
}

CStatus RunFileJob(const NativePath& inputPath, const NativePath& outputPath, const SJobOptions& options,
                   const SCodecTable& codecs) {
    EOutputFormat format;
    int depth = 8;
    CStatus st = ChooseOutputFormat(options, codecs, &outputPath, format, depth);
    if (!st.ok()) return st;
    if (outputPath.empty()) return CStatus::Fail(EStatus::InvalidPath, "empty output path", ESubject::Output);
    std::unique_ptr<CByteSource> src;
    if (!(st = OpenPicture(inputPath, codecs, src)).ok()) return st;
    SPicture picture;
    if (!(st = ReadAndHalftone(*src, options, codecs, picture)).ok()) return st;
    src.reset();  // the input is closed before the output replaces it (they may be one file)
    auto produce = [&](CByteSink& sink) { return WritePicture(picture, format, depth, codecs, sink); };
    return WriteOutputFile(outputPath, produce);
}

}  // namespace tbd
