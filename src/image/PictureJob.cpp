#include "PictureJob.h"

#include <cstdio>
#include <string>

#include "InputFile.h"
#include "OutputFile.h"

namespace tbd {
namespace {

// A failure of a format's reader says which format it was.
CStatus InFormat(const char* format, CStatus st) {
    if (st.kind == EStatus::BadPicture || st.kind == EStatus::Unsupported) {
        char reason[CStatus::kReasonBytes + 16];
        std::snprintf(reason, sizeof reason, "%s: %s", format, st.reason);
        st = CStatus::Fail(st.kind, reason, st.subject);  // cut to the reason's size
    }
    return st.About(ESubject::Input);
}

// "not a BMP, PNM, PNG, JPEG or TIFF file", naming the formats read here.
std::string NotAnyFormat(const SFormatTable& formats) { return "not a " + FormatNames(formats, CanRead) + " file"; }

// Reads the picture with the reader of the format its first bytes show.
CStatus ReadPicture(CByteSource& src, const SJobOptions& options, const SFormatTable& formats, SPicture& out) {
    uint8_t head[kSignatureBytes] = {};
    const size_t n = src.Size() < kSignatureBytes ? static_cast<size_t>(src.Size()) : kSignatureBytes;
    if (!src.ReadAt(0, head, n)) return CStatus::Fail(EStatus::OpenInput, "cannot read the input", ESubject::Input);
    const SPictureFormat* format = nullptr;
    const CStatus st = JudgeSignature(formats, head, n, &format);
    if (!st.ok()) return st;
    return InFormat(format->name, format->codec.read(src, options, out));
}

// The caller's resolution in place of the picture's own (a BMP input's header included,
// which its BMP output otherwise keeps as it is).
void SetResolution(SPicture& p, uint32_t dpi) {
    p.gray.resolution = SResolution::PerInch(dpi, dpi);
    if (p.fromBmp)
        p.bmpInfo.biXPelsPerMeter = p.bmpInfo.biYPelsPerMeter = static_cast<int32_t>(p.gray.resolution.XPerMetre());
}

}  // namespace

CStatus JudgeSignature(const SFormatTable& formats, const uint8_t* head, size_t n, const SPictureFormat** found) {
    const SPictureFormat* format = FormatOfBytes(formats, head, n);
    if (format == nullptr) return CStatus::Fail(EStatus::BadPicture, NotAnyFormat(formats).c_str(), ESubject::Input);
    if (!CanRead(*format)) {
        const std::string why = std::string("a ") + format->name + " file, which this build does not read";
        return CStatus::Fail(EStatus::Unsupported, why.c_str(), ESubject::Input);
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
    return read;
}

CStatus ReadAndHalftone(CByteSource& src, const SJobOptions& options, const SFormatTable& formats, SPicture& out) {
    const CStatus st = ReadPicture(src, options, formats, out);
    if (!st.ok()) return st;
    if (options.dpi != 0) SetResolution(out, options.dpi);
    SGrayPlane& g = out.gray;
    return Halftone(options.halftone, g.pixels.get(), g.pixels.get(), g.width, g.height);
}

CStatus RunJob(CByteSource& src, const SJobOptions& options, const SFormatTable& formats, CByteSink& sink) {
    const SPictureFormat* format = nullptr;
    int depth = 8;
    CStatus st = ChooseOutputFormat(formats, options.format, options.depth, nullptr, format, depth);
    if (!st.ok()) return st;
    SPicture picture;
    if (!(st = ReadAndHalftone(src, options, formats, picture)).ok()) return st;
    return format->codec.write(picture, depth, sink).About(ESubject::Output);
}

CStatus RunFileJob(const NativePath& inputPath, const NativePath& outputPath, const SJobOptions& options,
                   const SFormatTable& formats) {
    const SPictureFormat* format = nullptr;
    int depth = 8;
    CStatus st = ChooseOutputFormat(formats, options.format, options.depth, &outputPath, format, depth);
    if (!st.ok()) return st;
    if (outputPath.empty()) return CStatus::Fail(EStatus::InvalidPath, "empty output path", ESubject::Output);
    std::unique_ptr<CByteSource> src;
    if (!(st = OpenPicture(inputPath, formats, src)).ok()) return st;
    SPicture picture;
    if (!(st = ReadAndHalftone(*src, options, formats, picture)).ok()) return st;
    src.reset();  // the input is closed before the output replaces it (they may be one file)
    auto produce = [&](CByteSink& sink) { return format->codec.write(picture, depth, sink); };
    return WriteOutputFile(outputPath, produce);
}

}  // namespace tbd
