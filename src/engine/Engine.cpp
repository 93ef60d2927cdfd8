// The engine's C API: translates between the callers' types and the jobs' (src/jobs). No
// exception leaves a call.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "Chain.h"
#include "CheckedSize.h"
#include "Choices.h"
#include "ColourList.h"
#include "EngineOptions.h"
#include "FormatTable.h"
#include "InputFile.h"
#include "MemoryRows.h"
#include "OptionTable.h"
#include "PixelsEnd.h"
#include "Temporaries.h"
#include "bmpdither.h"

using namespace tbd;

namespace {

// A picture job's success carries the first damage its reader repaired, as a warning, and
// (verbose) after a newline the notes of what the engine chose.
int Finish(const CStatus& st, bmpdither_error* error, const SJobOptions* job = nullptr) {
    const int code = StatusCode(st.kind);
    if (error != nullptr) {
        error->code = code;
        error->subject = st.subject == ESubject::Input    ? BMPDITHER_SUBJECT_INPUT
                         : st.subject == ESubject::Output ? BMPDITHER_SUBJECT_OUTPUT
                                                          : BMPDITHER_SUBJECT_NONE;
        error->system_error = static_cast<long>(st.system);
        if (st.ok()) {
            std::string said = job != nullptr && job->warnings ? job->warnings->First() : std::string();
            const std::string notes = job != nullptr && job->warnings ? job->warnings->Notes() : std::string();
            if (!notes.empty()) said += "\n" + notes;
            std::snprintf(error->reason, sizeof error->reason, "%s", said.c_str());
        } else {
            DescribeStatus(st, error->reason, sizeof error->reason);
        }
    }
    return code;
}

// Runs a call's body; what it throws becomes a status.
template <class Body>
int Guard(bmpdither_error* error, Body body, const SJobOptions* job = nullptr) {
    try {
        return Finish(body(), error, job);
    } catch (const std::bad_alloc&) {
        return Finish(CStatus::Fail(EStatus::OutOfMemory, "cannot allocate memory"), error);
    } catch (...) {
        return Finish(CStatus::Fail(EStatus::Internal, "unexpected failure"), error);
    }
}

CStatus Missing(const char* what) {
    char why[96];
    std::snprintf(why, sizeof why, "a required argument is null: %s", what);
    return CStatus::Fail(EStatus::Internal, why);
}

// A path that cannot be a file name, and why.
template <class Char>
CStatus BadPath(const Char* text, const char* encoding, ESubject subject) {
    const char* which = subject == ESubject::Input ? "input" : "output";
    char why[64];
    if (text == nullptr) {
        std::snprintf(why, sizeof why, "no %s path", which);
    } else if (*text == 0) {
        std::snprintf(why, sizeof why, "empty %s path", which);
    } else {
        std::snprintf(why, sizeof why, "the %s path is not %s", which, encoding);
    }
    return CStatus::Fail(EStatus::InvalidPath, why, subject);
}

CStatus PathFromUtf8(const char* utf8, ESubject subject, NativePath& out) {
    return NativePathFromUtf8(utf8, out) ? CStatus::Success() : BadPath(utf8, "UTF-8", subject);
}

#if defined(_WIN32)
CStatus PathFromUtf16(const wchar_t* utf16, ESubject subject, NativePath& out) {
    return NativePathFromUtf16(reinterpret_cast<const char16_t*>(utf16), out) ? CStatus::Success()
                                                                             : BadPath(utf16, "UTF-16", subject);
}
#endif

// A file-to-file job on paths in either form.
template <class Char>
int FileJob(const Char* input, const Char* output, const bmpdither_options* options, bmpdither_error* error,
            CStatus (*path)(const Char*, ESubject, NativePath&)) {
    SJobOptions job;
    return Guard(error, [&] {
        NativePath in, out;
        CStatus st = JobOptionsFrom(options, job);
        if (st.ok()) st = path(input, ESubject::Input, in);
        if (st.ok()) st = path(output, ESubject::Output, out);
        if (st.ok()) st = RunFileJob(in, out, job, EngineFormats());
        return st;
    }, &job);
}

// Runs a job into memory handed to the caller.
CStatus ToMemory(CByteSource& src, const SJobOptions& job, void** output, size_t* outputSize) {
    CMallocSink sink;
    const CStatus st = RunJob(src, job, EngineFormats(), sink);
    if (!st.ok()) return st;
    size_t size = 0;
    uint8_t* block = sink.Release(size);
    if (block == nullptr) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the output");
    *output = block;
    *outputSize = size;
    return st;
}

struct SLayout {
    ERowLayout rows;
    uint32_t bytesPerPixel;
};

bool LayoutOf(int layout, SLayout& out) {
    switch (layout) {
        case BMPDITHER_PIXELS_GRAY8: out = {ERowLayout::Gray, 1}; return true;
        case BMPDITHER_PIXELS_RGB24: out = {ERowLayout::Rgb, 3}; return true;
        case BMPDITHER_PIXELS_BGR24: out = {ERowLayout::Bgr, 3}; return true;
        case BMPDITHER_PIXELS_RGBA32: out = {ERowLayout::Rgba, 4}; return true;
        case BMPDITHER_PIXELS_BGRA32: out = {ERowLayout::Bgra, 4}; return true;
        default: return false;
    }
}

// A stride's size in bytes, in unsigned arithmetic (PTRDIFF_MIN has no positive counterpart).
uint64_t Magnitude(ptrdiff_t v) {
    const uint64_t u = static_cast<uint64_t>(v);
    return v < 0 ? ~u + 1 : u;
}

// Whether rows of `rowBytes` bytes, `stride` apart, `height` of them, are a span the address
// space holds: its rows' addresses are then computed without overflow.
bool SpanFits(ptrdiff_t stride, uint64_t rowBytes, uint32_t height) {
    const uint64_t step = Magnitude(stride), limit = static_cast<uint64_t>(PTRDIFF_MAX);
    if (stride == PTRDIFF_MIN || step > limit) return false;
    return height <= 1 || (step <= (limit - rowBytes) / (height - 1));
}

// The caller's output rows in the job's pixel form.
SPixelsOutput PixelsOutputOf(const SJobOptions& job) {
    static_assert(static_cast<int>(EPixelForm::Levels) == BMPDITHER_FORM_LEVELS &&
                      static_cast<int>(EPixelForm::Indices) == BMPDITHER_FORM_INDICES &&
                      static_cast<int>(EPixelForm::Packed) == BMPDITHER_FORM_PACKED,
                  "pixel forms");
    SPixelsOutput o;
    o.palette = &job.palette;
    o.colours = job.colours;
    o.form = static_cast<EPixelForm>(job.pixelForm);
    return o;
}

// The table's row of a C API format number (not 0, "auto").
const SPictureFormat* Format(int format) {
    return format <= 0 ? nullptr : FormatById(EngineFormats(), static_cast<EFormat>(format));
}

// Raw pixels are the caller's, in memory: only their count is judged.
CStatus PixelsFit(const SJobOptions& job, uint32_t width, uint32_t height) {
    return CheckPictureSize(job.image.limits, width, height, nullptr);
}

}  // namespace

extern "C" {

BMPDITHER_API const char* bmpdither_version(void) { return BMPDITHER_VERSION_STRING; }

BMPDITHER_API void bmpdither_options_init_sized(bmpdither_options* options, size_t size) {
    InitOptions(options, size);
}

// The exported function behind the header's macro of the same name, for programs built against
// 1.0, whose records are of 1.0's size.
#undef bmpdither_options_init
BMPDITHER_API void bmpdither_options_init(bmpdither_options* options) { InitOptions(options, OptionsSize10()); }

BMPDITHER_API int bmpdither_file(const char* input, const char* output, const bmpdither_options* options,
                                 bmpdither_error* error) {
    return FileJob(input, output, options, error, PathFromUtf8);
}

#if defined(_WIN32)
BMPDITHER_API int bmpdither_file_w(const wchar_t* input, const wchar_t* output, const bmpdither_options* options,
                                   bmpdither_error* error) {
    return FileJob(input, output, options, error, PathFromUtf16);
}
#endif

BMPDITHER_API int bmpdither_memory(const void* input, size_t input_size, const bmpdither_options* options,
                                   void** output, size_t* output_size, bmpdither_error* error) {
    if (output != nullptr) *output = nullptr;
    if (output_size != nullptr) *output_size = 0;
    SJobOptions job;
    return Guard(error, [&] {
        if (output == nullptr || output_size == nullptr) return Missing("output");
        if (input == nullptr && input_size != 0) return Missing("input");
        CStatus st = JobOptionsFrom(options, job);
        if (!st.ok()) return st;
        CMemorySource src(static_cast<const uint8_t*>(input), input == nullptr ? 0 : input_size);
        return ToMemory(src, job, output, output_size);
    }, &job);
}

BMPDITHER_API int bmpdither_file_to_memory(const char* input, const bmpdither_options* options, void** output,
                                           size_t* output_size, bmpdither_error* error) {
    if (output != nullptr) *output = nullptr;
    if (output_size != nullptr) *output_size = 0;
    SJobOptions job;
    return Guard(error, [&] {
        if (output == nullptr || output_size == nullptr) return Missing("output");
        NativePath in;
        CStatus st = JobOptionsFrom(options, job);
        if (st.ok()) st = PathFromUtf8(input, ESubject::Input, in);
        std::unique_ptr<CByteSource> src;
        if (st.ok()) st = OpenPicture(in, EngineFormats(), src);
        if (st.ok()) st = ToMemory(*src, job, output, output_size);
        return st;
    }, &job);
}

BMPDITHER_API int bmpdither_memory_to_file(const void* input, size_t input_size, const char* output,
                                           const bmpdither_options* options, bmpdither_error* error) {
    SJobOptions job;
    return Guard(error, [&] {
        if (input == nullptr && input_size != 0) return Missing("input");
        NativePath out;
        CStatus st = JobOptionsFrom(options, job);
        if (st.ok()) st = PathFromUtf8(output, ESubject::Output, out);
        if (st.ok())
            st = RunMemoryToFileJob(static_cast<const uint8_t*>(input), input == nullptr ? 0 : input_size, out, job,
                                    EngineFormats());
        return st;
    }, &job);
}

BMPDITHER_API void bmpdither_free(void* block) { std::free(block); }

BMPDITHER_API int bmpdither_check_pixels(uint32_t width, uint32_t height, const bmpdither_options* options,
                                         bmpdither_error* error) {
    return Guard(error, [&] {
        SJobOptions job;
        const CStatus st = JobOptionsFrom(options, job);
        if (!st.ok() || width == 0 || height == 0) return st;  // no pixels: bmpdither_pixels has nothing to do
        return PixelsFit(job, width, height);
    });
}

BMPDITHER_API int bmpdither_pixels(const void* pixels, int layout, uint32_t width, uint32_t height, ptrdiff_t stride,
                                   const bmpdither_options* options, uint8_t* output, ptrdiff_t output_stride,
                                   bmpdither_error* error) {
    return Guard(error, [&] {
        SLayout l{};
        if (!LayoutOf(layout, l)) return CStatus::Fail(EStatus::BadOption, "unknown pixel layout");
        const bool empty = width == 0 || height == 0;
        if (!empty && pixels == nullptr) return Missing("pixels");
        if (!empty && output == nullptr) return Missing("output");
        SJobOptions job;
        CStatus st = JobOptionsFrom(options, job);
        if (!st.ok()) return st;
        if (empty) return st;  // no pixels: nothing to do, and nothing to touch
        // the size is judged first, as bmpdither_check_pixels judges it, whatever the strides
        if (!(st = PixelsFit(job, width, height)).ok()) return st;
        const uint64_t inRow = uint64_t{width} * l.bytesPerPixel, outRow = CPixelsEnd::RowBytes(PixelsOutputOf(job), width);
        if ((stride != 0 && Magnitude(stride) < inRow) || Magnitude(output_stride) < outRow)
            return CStatus::Fail(EStatus::Internal, "a stride is shorter than a row");
        if (!SpanFits(stride, inRow, height) || !SpanFits(output_stride, outRow, height))
            return CStatus::Fail(EStatus::BadOption, "a stride times the rows is beyond the address space");
        // The caller's rows are a reader of rows like any picture's, and its output the chain's end.
        CMemoryRowReader reader(static_cast<const uint8_t*>(pixels), stride, width, height, l.rows);
        SPictureInfo made;
        if (!(st = ChainOutput(reader, ChainOf(job), made)).ok()) return st;
        if (made.width != width || made.height != height)
            return CStatus::Fail(EStatus::BadOption, "raw pixels keep their size: resizing, cropping and quarter turns are for pictures in files and memory");
        CPixelsEnd end(PixelsOutputOf(job), output, output_stride, width);
        if (!(st = end.Start()).ok()) return st;
        return RunRows(reader, ChainOf(job), end);
    });
}

BMPDITHER_API int bmpdither_parse_colours(const char* colour_list, uint8_t* colours, uint8_t* measured, unsigned* count,
                                          bmpdither_error* error) {
    return Guard(error, [&] {
        if (colours == nullptr || measured == nullptr || count == nullptr) return Missing("colours, measured or count");
        SDevicePalette p;
        SColourRefusal refusal;
        if (!ParseColourList(colour_list, p, refusal)) return CStatus::Fail(EStatus::BadOption, refusal.reason);
        for (uint32_t k = 0; k < p.count; ++k) {
            const SColour n = p.native[k], m = p.measured[k];
            colours[3 * k] = n.r;
            colours[3 * k + 1] = n.g;
            colours[3 * k + 2] = n.b;
            measured[3 * k] = m.r;
            measured[3 * k + 1] = m.g;
            measured[3 * k + 2] = m.b;
        }
        *count = p.count;
        return CStatus::Success();
    });
}

BMPDITHER_API const char* bmpdither_strerror(int code) { return CodeSentence(code); }

BMPDITHER_API int bmpdither_choice_from_name(const char* option, const char* name) {
    const SChoiceList* list = FindChoices(option);
    return list == nullptr ? -1 : ChoiceFromName(*list, name);
}

BMPDITHER_API const char* bmpdither_choice_name(const char* option, int value) {
    const SChoiceList* list = FindChoices(option);
    return list == nullptr || !IsChoice(*list, value) ? nullptr : list->at(static_cast<size_t>(value)).name;
}

BMPDITHER_API const char* bmpdither_choice_description(const char* option, int value) {
    const SChoiceList* list = FindChoices(option);
    return list == nullptr || !IsChoice(*list, value) ? nullptr : list->at(static_cast<size_t>(value)).description;
}

BMPDITHER_API int bmpdither_method_count(void) { return static_cast<int>(MethodChoices().count()); }

BMPDITHER_API const char* bmpdither_method_name(int method) { return bmpdither_choice_name("method", method); }

BMPDITHER_API const char* bmpdither_method_description(int method) {
    return bmpdither_choice_description("method", method);
}

BMPDITHER_API int bmpdither_method_from_name(const char* name) { return ChoiceFromName(MethodChoices(), name); }

BMPDITHER_API int bmpdither_method_is_diffusion(int method) {
    if (!IsChoice(MethodChoices(), method)) return -1;
    return MethodAt(static_cast<size_t>(method)).matrix != nullptr ? 1 : 0;
}

BMPDITHER_API int bmpdither_format_info_sized(int format, bmpdither_format* info, size_t size) {
    const SPictureFormat* f = Format(format);
    if (f == nullptr || info == nullptr) return BMPDITHER_E_BAD_OPTION;
    bmpdither_format all{};
    all.id = static_cast<int>(f->id);
    all.key = f->key;
    all.name = f->name;
    all.aliases = f->aliases;
    all.extensions = f->extensions;
    all.output_extensions = f->outputExtensions;
    all.description = f->description;
    all.can_read = CanRead(*f) ? 1 : 0;
    all.can_write = CanWrite(*f) ? 1 : 0;
    all.depths = CanWrite(*f) ? f->depths : 0;
    all.default_depth = f->defaultDepth;
    all.kept_as = static_cast<int>(f->keptAs);
    all.palette_depths = CanWrite(*f) ? f->paletteDepths : 0;
    // a caller's older, shorter record gets its own fields only
    std::memcpy(info, &all, size < sizeof all ? size : sizeof all);
    return BMPDITHER_OK;
}

BMPDITHER_API int bmpdither_format_from_name(const char* name) {
    const SPictureFormat* f = FormatByName(EngineFormats(), name);
    return f == nullptr ? -1 : static_cast<int>(f->id);
}

BMPDITHER_API int bmpdither_format_from_extension(const char* name) {
    if (name == nullptr) return -1;
    // a bare extension with or without its dot, or the extension of a file's name
    NativePath path;
    const SPictureFormat* f = FormatByExtension(EngineFormats(), name);
    if (f == nullptr && NativePathFromUtf8(name, path)) f = FormatByExtension(EngineFormats(), ExtensionOf(path).c_str());
    return f == nullptr ? -1 : static_cast<int>(f->id);
}

BMPDITHER_API int bmpdither_format_of(const void* head, size_t size) {
    if (head == nullptr) return -1;
    const SPictureFormat* f = FormatOfBytes(EngineFormats(), static_cast<const uint8_t*>(head), size);
    return f == nullptr ? -1 : static_cast<int>(f->id);
}

BMPDITHER_API int bmpdither_output_format(const char* output, const bmpdither_options* options,
                                          bmpdither_error* error) {
    int format = -1;
    const int code = Guard(error, [&] {
        SJobOptions job;
        NativePath out;
        CStatus st = JobOptionsFrom(options, job);
        if (st.ok() && output != nullptr && *output != '\0') st = PathFromUtf8(output, ESubject::Output, out);
        const SPictureFormat* f = nullptr;
        int depth = 0;
        if (st.ok()) st = ChooseOutputFormat(EngineFormats(), job.format, job.depth, &out, f, depth, PaletteCount(job));
        if (st.ok()) st = CheckPlanes(job, *f);
        if (st.ok()) format = static_cast<int>(f->id);
        return st;
    });
    return code == BMPDITHER_OK ? format : -1;
}

BMPDITHER_API int bmpdither_can_read(int format) {
    const SPictureFormat* f = Format(format);
    return f != nullptr && CanRead(*f) ? 1 : 0;
}

BMPDITHER_API int bmpdither_can_write(int format) {
    const SPictureFormat* f = Format(format);
    return f != nullptr && CanWrite(*f) ? 1 : 0;
}

BMPDITHER_API const char* bmpdither_format_name(int format) {
    if (format == BMPDITHER_FORMAT_AUTO) return "auto";
    const SPictureFormat* f = Format(format);
    return f == nullptr ? nullptr : f->name;
}

BMPDITHER_API void bmpdither_remove_temporaries(void) { RemoveTemporaries(); }

}  // extern "C"

namespace {

// An option refused: its reason as it is, naming the option.
int RefuseOption(const std::string& why, bmpdither_error* error) {
    if (error != nullptr) {
        error->code = BMPDITHER_E_BAD_OPTION;
        error->subject = BMPDITHER_SUBJECT_NONE;
        error->system_error = 0;
        std::snprintf(error->reason, sizeof error->reason, "%s", why.c_str());
    }
    return BMPDITHER_E_BAD_OPTION;
}
}  // namespace

BMPDITHER_API int bmpdither_option_count(void) { return static_cast<int>(OptionCount()); }

BMPDITHER_API int bmpdither_option_info_sized(int index, bmpdither_option* info, size_t size) {
    const bmpdither_option* row = index < 0 ? nullptr : OptionAt(static_cast<size_t>(index));
    if (row == nullptr || info == nullptr) return BMPDITHER_E_BAD_OPTION;
    std::memcpy(info, row, size < sizeof *row ? size : sizeof *row);
    return BMPDITHER_OK;
}

BMPDITHER_API int bmpdither_options_set(bmpdither_options* options, const char* name, const char* value,
                                        bmpdither_error* error) {
    try {
        if (options == nullptr) return Finish(Missing("options"), error);
        std::string why;
        if (!SetOption(*options, name, value, why)) return RefuseOption(why, error);
        return Finish(CStatus::Success(), error);
    } catch (...) {
        return Finish(CStatus::Fail(EStatus::OutOfMemory, "cannot allocate memory"), error);
    }
}

BMPDITHER_API void bmpdither_options_recommended_sized(bmpdither_options* options, size_t size) {
    try {
        RecommendedOptions(options, size);
    } catch (...) {
        InitOptions(options, size);
    }
}

BMPDITHER_API int bmpdither_options_set_device(bmpdither_options* options, const char* name, const char* devices_file,
                                               int rotation, bmpdither_error* error) {
    try {
        if (options == nullptr || name == nullptr) return Finish(Missing("options or name"), error);
        std::string why;
        if (!SetDevice(*options, name, devices_file, rotation, why)) return RefuseOption(why, error);
        return Finish(CStatus::Success(), error);
    } catch (...) {
        return Finish(CStatus::Fail(EStatus::OutOfMemory, "cannot allocate memory"), error);
    }
}

BMPDITHER_API int bmpdither_devices_text(const char* devices_file, const char* name, char** text,
                                         bmpdither_error* error) {
    try {
        if (text == nullptr) return Finish(Missing("text"), error);
        *text = nullptr;
        std::string out, why;
        if (!DevicesText(devices_file, name, out, why)) return RefuseOption(why, error);
        char* block = static_cast<char*>(std::malloc(out.size() + 1));
        if (block == nullptr) return Finish(CStatus::Fail(EStatus::OutOfMemory, "cannot allocate memory"), error);
        std::memcpy(block, out.c_str(), out.size() + 1);
        *text = block;
        return Finish(CStatus::Success(), error);
    } catch (...) {
        return Finish(CStatus::Fail(EStatus::OutOfMemory, "cannot allocate memory"), error);
    }
}
