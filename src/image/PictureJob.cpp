#include "PictureJob.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "BmpReader.h"
#include "Chain.h"
#include "InputFile.h"
#include "Pipeline.h"

namespace tbd {
namespace {

constexpr size_t kSniffBytes = 16;

// A failure of a format's reader says which format it was, and that it concerns the input.
CStatus InFormat(const char* format, CStatus st) {
    if (st.kind == EStatus::NotBmp || st.kind == EStatus::Unsupported) {
        char reason[CStatus::kReasonBytes + 16];
        std::snprintf(reason, sizeof reason, "%s: %s", format, st.reason);
        st = CStatus::Fail(st.kind, reason, st.subject);  // cut to the reason's size
    }
    return st.About(ESubject::Input);
}

class CNamedReader final : public CRowReader {
public:
    CNamedReader(const char* name, std::unique_ptr<CRowReader> inner) : m_name(name), m_inner(std::move(inner)) {
        m_info = m_inner->Info();
    }
    uint32_t PreferredRows() const override { return m_inner->PreferredRows(); }
    CStatus ReadRows(uint8_t* rows, ptrdiff_t stride, uint32_t count) override {
        return InFormat(m_name, m_inner->ReadRows(rows, stride, count));
    }
    CStatus Finish() override { return InFormat(m_name, m_inner->Finish()); }

private:
    const char* m_name;
    std::unique_ptr<CRowReader> m_inner;
};

// "not a BMP, PNM or PNG file", naming the formats read here.
std::string NotAnyFormat(const SCodecTable& codecs) {
    std::string text = "not a BMP";
    size_t named = 0;
    for (size_t i = 0; i < codecs.readerCount; ++i)
        if (std::strcmp(codecs.readers[i].name, "BMP") != 0) ++named;
    for (size_t i = 0, n = 0; i < codecs.readerCount; ++i) {
        if (std::strcmp(codecs.readers[i].name, "BMP") == 0) continue;
        text += std::string(++n == named ? " or " : ", ") + codecs.readers[i].name;
    }
    return text + " file";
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

// BMP is always written, whether the table lists it or not.
const SPictureWriter* FindWriter(const SCodecTable& codecs, EOutputFormat format) {
    for (size_t i = 0; i < codecs.writerCount; ++i)
        if (codecs.writers[i].format == format) return &codecs.writers[i];
    return format == EOutputFormat::Bmp ? &kBmpWriter : nullptr;
}

CStatus Unsupported(const char* why) { return CStatus::Fail(EStatus::Unsupported, why, ESubject::Output); }

CStatus OpenWith(const SPictureReader& r, CByteSource& src, const SReadOptions& options, std::unique_ptr<CRowReader>& out) {
    std::unique_ptr<CRowReader> inner;
    CStatus st = r.open(src, options, inner);
    if (!st.ok()) return InFormat(r.name, st);
    out.reset(new (std::nothrow) CNamedReader(r.name, std::move(inner)));
    if (!out) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the reader", ESubject::Input);
    return st;
}

}  // namespace

CStatus OpenBmpRows(CByteSource& src, const SReadOptions& options, std::unique_ptr<CRowReader>& out) {
    std::unique_ptr<CBmpReader> r(new (std::nothrow) CBmpReader);
    if (!r) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the BMP reader");
    CStatus st = r->Open(src, options.limits, options.paletteColours);
    if (st.ok()) out = std::move(r);
    return st;
}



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
    if (FindWriter(codecs, out) == nullptr) return Unsupported("that output format is not built into this library");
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
    read.paletteColours = options.image.paletteColours;
    return read;
}

CStatus OpenPictureReader(CByteSource& src, const SJobOptions& options, const SCodecTable& codecs,
                          std::unique_ptr<CRowReader>& out) {
    uint8_t head[kSniffBytes] = {};
    const size_t n = src.Size() < kSniffBytes ? static_cast<size_t>(src.Size()) : kSniffBytes;
    if (!src.ReadAt(0, head, n)) return CStatus::Fail(EStatus::OpenInput, "cannot read the input", ESubject::Input);
    const SReadOptions read = ReadOptionsOf(options);
    bool others = false;
    for (size_t i = 0; i < codecs.readerCount; ++i) {
        if (codecs.readers[i].recognises(head, n)) return OpenWith(codecs.readers[i], src, read, out);
        others = others || codecs.readers[i].open != OpenBmpRows;
    }
    // BMP is read whether the table lists it or not; a table of no other format leaves the
    // judging of any file to it.
    if (LooksLikeBmp(head, n) || !others) return OpenWith(kBmpReader, src, read, out);
    return CStatus::Fail(EStatus::NotBmp, NotAnyFormat(codecs).c_str(), ESubject::Input);
}

SChainSpec ChainOf(const SJobOptions& options) {
    SChainSpec chain;
    chain.tone.rule = options.image.gray;
    chain.tone.blackBackground = options.blackBackground;
    chain.halftone = options.halftone;
    chain.threads = options.halftone.threads;
    return chain;
}

namespace {

SWriteSpec SpecOf(const CRowReader& reader, int depth) {
    const SPictureInfo& info = reader.Info();
    SWriteSpec spec;
    spec.width = info.width;
    spec.height = info.height;
    spec.depth = depth;
    spec.rowsBottomUp = info.bottomUp;
    spec.xPixelsPerMetre = info.xPixelsPerMetre;
    spec.yPixelsPerMetre = info.yPixelsPerMetre;
    spec.source = &info;
    return spec;
}

}  // namespace

CStatus RunPicture(CRowReader& reader, const SJobOptions& options, EOutputFormat format, int depth,
                   const SCodecTable& codecs, CByteSink& sink) {
    const SPictureWriter* writer = FindWriter(codecs, format);
    if (writer == nullptr) return Unsupported("that output format is not built into this library");
    return RunChain(reader, ChainOf(options), SpecOf(reader, depth), writer->open, sink);
}

CStatus RunJob(CByteSource& src, const SJobOptions& options, const SCodecTable& codecs, CByteSink& sink) {
    EOutputFormat format;
    int depth = 8;
    CStatus st = ChooseOutputFormat(options, codecs, nullptr, format, depth);
    if (!st.ok()) return st;
    std::unique_ptr<CRowReader> reader;
    if (!(st = OpenPictureReader(src, options, codecs, reader)).ok()) return st;
    return RunPicture(*reader, options, format, depth, codecs, sink);
}

CStatus RunFileJob(const NativePath& inputPath, const NativePath& outputPath, const SJobOptions& options,
                   const SCodecTable& codecs) {
    EOutputFormat format;
    int depth = 8;
    CStatus st = ChooseOutputFormat(options, codecs, &outputPath, format, depth);
    if (!st.ok()) return st;
    if (outputPath.empty()) return CStatus::Fail(EStatus::InvalidPath, "empty output path", ESubject::Output);
    std::unique_ptr<CByteSource> src;
    if (!(st = OpenInputFile(inputPath, src)).ok()) return st;
    std::unique_ptr<CRowReader> reader;
    if (!(st = OpenPictureReader(*src, options, codecs, reader)).ok()) return st;
    const SPictureWriter* writer = FindWriter(codecs, format);
    return WritePictureFile(outputPath, reader, src, ChainOf(options), SpecOf(*reader, depth), writer->open);
}

}  // namespace tbd
