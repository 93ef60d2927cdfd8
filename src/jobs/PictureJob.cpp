#include "PictureJob.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "BmpJudge.h"
#include "Chain.h"
#include "HeldRows.h"
#include "InputFile.h"
#include "Orientation.h"

namespace tbd {
namespace {

// A failure of a format's reader says which format it was, and that it concerns the input.
CStatus InFormat(const char* format, CStatus st) {
    if (st.kind == EStatus::BadPicture || st.kind == EStatus::Unsupported) {
        char reason[CStatus::kReasonBytes + 16];
        std::snprintf(reason, sizeof reason, "%s: %s", format, st.reason);
        st = CStatus::Fail(st.kind, reason, st.subject);  // cut to the reason's size
    }
    return st.About(ESubject::Input);
}

class CNamedReader final : public CRowReader {
public:
    CNamedReader(const char* name, std::unique_ptr<CRowReader> inner, uint64_t inputBytes)
        : m_name(name), m_inner(std::move(inner)) {
        m_info = m_inner->Info();
        m_info.inputBytes = inputBytes;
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

// "not a BMP, PNM, PNG, JPEG or TIFF file", naming the formats read here.
std::string NotAnyFormat(const SFormatTable& formats) { return "not a " + FormatNames(formats, CanRead) + " file"; }

// What the writer is told: the picture's size, row order and resolution as the chain's stages
// leave them, or the caller's resolution in place of the picture's own. A resolution that
// is not the input's (the caller's, or one the stages scaled) replaces even a BMP input's
// header values, which its BMP output otherwise keeps as they are.
CStatus OutputFormOf(const CRowReader& reader, const SChainPlan& chain, const SJobOptions& options, int depth,
               const std::string& name, SOutputForm& out) {
    const SPictureInfo& info = reader.Info();
    SPictureInfo made;
    CStatus st = ChainOutput(reader, chain, made);
    if (!st.ok()) return st;
    SOutputForm form;
    form.palette = options.palette.count != 0 ? &options.palette : nullptr;
    form.twoLevel = form.palette == nullptr;
    form.planes = options.planes;
    form.setBitIsPaper = options.setBitIsPaper;
    form.feedLines = options.feedLines;
    form.cut = options.cut;
    form.name = name;
    form.width = made.width;
    form.height = made.height;
    form.depth = depth;
    form.rowsBottomUp = made.bottomUp;
    form.resolution = made.resolution;
    const SResolution shown = ShownInfo(info).resolution;  // a quarter turn's sides swapped
    form.resolutionGiven = made.resolution.x != shown.x || made.resolution.y != shown.y;
    if (options.dpi != 0) {
        form.resolution = SResolution::PerInch(options.dpi, options.dpi);
        form.resolutionGiven = true;
    }
    form.source = &info;
    form.memoryBudget = MemoryBudget(options.image.limits, info.inputBytes);
    out = form;
    return st;
}

// A job to a file: `open` gives the source, which is closed before the output replaces its
// file (they may be one file).
template <class Open>
CStatus RunJobToFile(Open open, const NativePath& outputPath, const SJobOptions& options, const SFormatTable& formats) {
    const SPictureFormat* format = nullptr;
    int depth = 8;
    CStatus st = ChooseOutputFormat(formats, options.format, options.depth, &outputPath, format, depth, PaletteCount(options));
    if (st.ok()) st = CheckPlanes(options, *format);
    if (!st.ok()) return st;
    if (outputPath.empty()) return CStatus::Fail(EStatus::InvalidPath, "empty output path", ESubject::Output);
    std::unique_ptr<CByteSource> src;
    if (!(st = open(src)).ok()) return st;
    std::unique_ptr<CRowReader> reader;
    if (!(st = OpenPictureReader(*src, options, formats, reader)).ok()) return st;
    const SChainPlan chain = ChainOf(options);
    SOutputForm form;
    if (!(st = OutputFormOf(*reader, chain, options, depth, PathForMessages(NameOf(outputPath)), form)).ok()) return st;
    return WritePictureFile(outputPath, reader, src, chain, form, format->codec.write);
}

}  // namespace

CStatus CheckPlanes(const SJobOptions& options, const SPictureFormat& format) {
    if (options.planes && !format.writesPlanes) {
        const std::string why = std::string(format.name) + " holds no planes; two planes are written in the raw and C header forms";
        return CStatus::Fail(EStatus::Unsupported, why.c_str(), ESubject::Output);
    }
    if ((options.cut || options.feedLines >= 0) && format.id != EFormat::EscPos) {
        const std::string why = std::string(format.name) + " is no printer's: a feed and a cut are for ESC/POS output";
        return CStatus::Fail(EStatus::Unsupported, why.c_str(), ESubject::Output);
    }
    if (options.setBitIsPaper && !format.writesPlanes) {
        const std::string why = std::string(format.name) + " has bits of its own; what a set bit means is chosen for the raw and C header forms";
        return CStatus::Fail(EStatus::Unsupported, why.c_str(), ESubject::Output);
    }
    return CStatus::Success();
}

CStatus JudgeSignature(const SFormatTable& formats, const uint8_t* head, size_t n, const SPictureFormat** found) {
    const SPictureFormat* format = FormatOfBytes(formats, head, n);
    if (format == nullptr) return CStatus::Fail(EStatus::BadPicture, NotAnyFormat(formats).c_str(), ESubject::Input);
    if (!CanRead(*format)) {
        const bool vowel = std::strchr("AEIOU", format->name[0]) != nullptr;  // "an ESC/POS file"
        const std::string why = std::string(vowel ? "an " : "a ") + format->name + " file, which this build does not read";
        return CStatus::Fail(EStatus::Unsupported, why.c_str(), ESubject::Input);
    }
    // A BMP's headers are the engine's own to read: judged here too, so that a stream whose
    // headers say it cannot be read is not read to its end first.
    if (format->id == EFormat::Bmp) {
        const CStatus st = JudgeBmpHead(head, n);
        if (!st.ok()) return InFormat(format->name, st);
    }
    if (found != nullptr) *found = format;
    return CStatus::Success();
}

CStatus OpenPicture(const NativePath& path, const SFormatTable& formats, std::unique_ptr<CByteSource>& out) {
    auto judge = [&formats](const uint8_t* head, size_t n) { return JudgeSignature(formats, head, n); };
    const InputJudge ref(judge);
    return OpenInputFile(path, out, &ref);
}

SReadOptions ReadOptionsOf(const SJobOptions& options) {
    SReadOptions read;
    read.limits = options.image.limits;
    read.tone.rule = options.image.gray;
    read.tone.blackBackground = options.blackBackground;
    read.threads = options.halftone.threads;
    read.paletteColours = options.image.paletteColours;
    read.colours = options.colours;
    read.warnings = options.warnings.get();
    read.strict = options.strict;
    if (options.stages) {
        const std::shared_ptr<CStageInsert> stages = options.stages;
        read.decodeScale = [stages](uint32_t width, uint32_t height) { return stages->DecodeScale(width, height); };
    }
    return read;
}

SChainPlan ChainOf(const SJobOptions& options) {
    SChainPlan chain;
    chain.tone.rule = options.image.gray;
    chain.tone.blackBackground = options.blackBackground;
    chain.halftone = options.halftone;
    chain.threads = options.halftone.threads;
    chain.between = options.stages.get();
    chain.limits = options.image.limits;
    if (options.colours) {
        chain.colours.palette = &options.palette;
        chain.colours.space = options.match;
        chain.colours.gamut = options.gamut;
    }
    return chain;
}

CStatus OpenPictureReader(CByteSource& src, const SJobOptions& options, const SFormatTable& formats,
                          std::unique_ptr<CRowReader>& out) {
    uint8_t head[kSignatureBytes] = {};
    const size_t n = src.Size() < kSignatureBytes ? static_cast<size_t>(src.Size()) : kSignatureBytes;
    if (!src.ReadAt(0, head, n)) return CStatus::Fail(EStatus::OpenInput, "cannot read the input", ESubject::Input);
    const SPictureFormat* format = nullptr;
    CStatus st = JudgeSignature(formats, head, n, &format);
    if (!st.ok()) return st;
    std::unique_ptr<CRowReader> inner;
    if (!(st = format->codec.read(src, ReadOptionsOf(options), inner)).ok()) return InFormat(format->name, st);
    if (options.stages && options.stages->WantsLook()) {
        // Stages that place the picture by what it shows look at it first. A picture that is
        // small as decoded for the stages is held and decoded once; a larger one is read twice,
        // the look's reading at a fraction of its size where the reader decodes one (the look
        // needs few pixels).
        const uint64_t heldBytes = CHeldRows::Bytes(inner->Info());
        if (heldBytes <= CHeldRows::kMaxBytes && CheckMemory(ReadOptionsOf(options).limits, src.Size(), heldBytes, "").ok()) {
            CHeldRows held;
            if (!(st = held.Read(*inner)).ok()) return InFormat(format->name, st);
            std::unique_ptr<CRowReader> look = held.Reader();
            inner = held.Reader();
            if (!look || !inner) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the reader", ESubject::Input);
            if (!(st = options.stages->Look(*look)).ok())
                return st.kind == EStatus::BadOption ? st : InFormat(format->name, st);
        } else {
            SReadOptions lookRead = ReadOptionsOf(options);
            const std::shared_ptr<CStageInsert> stages = options.stages;
            lookRead.decodeScale = [stages](uint32_t width, uint32_t height) { return stages->LookScale(width, height); };
            if (!(st = format->codec.read(src, lookRead, inner)).ok()) return InFormat(format->name, st);
            if (!(st = options.stages->Look(*inner)).ok())
                return st.kind == EStatus::BadOption ? st : InFormat(format->name, st);
            inner.reset();
        }
    }
    if (!inner && !(st = format->codec.read(src, ReadOptionsOf(options), inner)).ok()) return InFormat(format->name, st);
    out.reset(new (std::nothrow) CNamedReader(format->name, std::move(inner), src.Size()));
    if (!out) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the reader", ESubject::Input);
    return st;
}

CStatus RunPicture(CRowReader& reader, const SJobOptions& options, const SPictureFormat& format, int depth,
                   CByteSink& sink) {
    const SChainPlan chain = ChainOf(options);
    SOutputForm form;
    const CStatus st = OutputFormOf(reader, chain, options, depth, std::string(), form);
    return st.ok() ? RunChain(reader, chain, form, format.codec.write, sink) : st;
}

CStatus RunJob(CByteSource& src, const SJobOptions& options, const SFormatTable& formats, CByteSink& sink) {
    const SPictureFormat* format = nullptr;
    int depth = 8;
    CStatus st = ChooseOutputFormat(formats, options.format, options.depth, nullptr, format, depth, PaletteCount(options));
    if (st.ok()) st = CheckPlanes(options, *format);
    if (!st.ok()) return st;
    std::unique_ptr<CRowReader> reader;
    if (!(st = OpenPictureReader(src, options, formats, reader)).ok()) return st;
    return RunPicture(*reader, options, *format, depth, sink);
}

CStatus RunFileJob(const NativePath& inputPath, const NativePath& outputPath, const SJobOptions& options,
                   const SFormatTable& formats) {
    return RunJobToFile([&](std::unique_ptr<CByteSource>& src) { return OpenPicture(inputPath, formats, src); },
                        outputPath, options, formats);
}

CStatus RunMemoryToFileJob(const uint8_t* data, size_t size, const NativePath& outputPath, const SJobOptions& options,
                           const SFormatTable& formats) {
    auto open = [&](std::unique_ptr<CByteSource>& src) {
        src = std::make_unique<CMemorySource>(data, size);
        return CStatus::Success();
    };
    return RunJobToFile(open, outputPath, options, formats);
}

}  // namespace tbd
