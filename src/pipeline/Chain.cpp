#include "Chain.h"

#include <new>

#include "ConvertStage.h"
#include "HalftoneStage.h"
#include "OutputFile.h"
#include "Pipeline.h"
#include "Wavefront.h"

namespace tbd {

namespace {

// The writer's failures concern the output.
class COutputEnd final : public CRowSink {
public:
    explicit COutputEnd(std::unique_ptr<CRowSink> inner) : m_inner(std::move(inner)) {}
    CStatus Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) override {
        return m_inner->Put(rows, stride, count).About(ESubject::Output);
    }
    CStatus Close() override { return m_inner->Close().About(ESubject::Output); }
    uint8_t* Reserve(uint32_t count, ptrdiff_t& stride) override { return m_inner->Reserve(count, stride); }

private:
    std::unique_ptr<CRowSink> m_inner;
};

}  // namespace

CStatus ChainOutput(const CRowReader& reader, const SChainSpec& chain, SPictureInfo& out) {
    out = reader.Info();
    if (chain.between == nullptr) return CStatus::Success();
    CStatus st = chain.between->Plan(reader.Info(), out);
    if (out.layout != ERowLayout::Rgb) out.layout = ERowLayout::Gray;
    return st;
}

CStatus RunRows(CRowReader& reader, const SChainSpec& chain, CRowSink& end) {
    const SPictureInfo& info = reader.Info();
    SPictureInfo made;
    CStatus st = ChainOutput(reader, chain, made);
    if (!st.ok()) return st;
    const bool diffused = chain.halftone.method != nullptr && chain.halftone.method->matrix != nullptr;
    const unsigned halftoneThreads =
        diffused ? DiffusionThreads(chain.halftone.threads, made.width, made.height, chain.halftone.serpentine) : 1;
    // Error diffusion shares a band's rows among its threads: a band holds a few rows for each.
    // The palette's pattern dither shares a band's columns: a band of some tens of rows keeps
    // its threads busy for longer than it takes to wake them.
    const bool patterned = chain.colours.palette != nullptr && chain.halftone.method != nullptr &&
                           chain.halftone.method->map != nullptr;
    const uint32_t minRows = patterned ? 128 : 8 * halftoneThreads;
    const SFlow flow = chain.flow != nullptr ? *chain.flow : PlanFlow(info, reader.PreferredRows(), minRows, chain.threads);
    // The stages' rows go on in bands of the picture they make, as a decoded one of its width
    // would (an output far wider than the input takes fewer rows a band).
    const uint32_t madeRows =
        chain.between != nullptr && chain.flow == nullptr ? PlanFlow(made, 1, minRows, chain.threads).bandRows : flow.bandRows;
    CRowSink* tail = &end;
    CThreadedSink output;
    if (flow.threaded && output.Start(made.width, madeRows, end).ok()) tail = &output;  // else no thread to be had
    CHalftoneStage halftone;
    CConvertStage convert;
    std::unique_ptr<CRowSink> inserted;
    const SColourHalftone* colours = chain.colours.palette != nullptr ? &chain.colours : nullptr;
    if (colours != nullptr) {
        // A plane read whole and made gray by its reader holds no colours to match (a reader
        // asked for colours holds them).
        if (info.toned)
            return CStatus::Fail(EStatus::Internal, "the picture was read as gray, and cannot be matched to colours",
                                 ESubject::Input);
        if (chain.between != nullptr && (chain.between->Takes() != ERowLayout::Rgb || made.layout != ERowLayout::Rgb))
            return CStatus::Fail(EStatus::Unsupported, "the picture's stages pass gray rows on, and a palette needs colours");
    }
    // Colour rows as a reader gives them (red-green-blue, or a BMP's blue-green-red) go to a
    // palette's halftone as they are: it reads either order.
    SColourHalftone direct = chain.colours;
    const bool asTheyCome = colours != nullptr && chain.between == nullptr &&
                            (info.layout == ERowLayout::Rgb || info.layout == ERowLayout::Bgr);
    if (asTheyCome) {
        direct.order = info.layout == ERowLayout::Bgr ? EChannelOrder::Bgr : EChannelOrder::Rgb;
        colours = &direct;
    }
    const ERowLayout to = chain.between != nullptr ? chain.between->Takes()
                          : colours != nullptr       ? ERowLayout::Rgb
                                                     : ERowLayout::Gray;
    // Where the rows are converted (colour to gray, or to colour rows), the stages after the
    // conversion take a thread of their own as well, so that converting and halftoning overlap.
    CRowConverter probe;
    probe.Start(info, chain.tone, to);
    const bool convertThread = flow.threaded && !asTheyCome && !probe.PassThrough();
    // The diffusion's wavefront takes the processors the reader (and converter) and the writer
    // leave, so that no thread of it spins on a processor another stage needs. Next to a
    // palette's search (some 15 ns a pixel) the writer of its indices is idle most of the time
    // and is not counted.
    SHalftone how = chain.halftone;
    // The reader's threads count where the halftone has a thread of its own, or where they are
    // decoders of their own; a reader on the halftone's thread is the halftone's.
    const unsigned writer = tail != &end && colours == nullptr ? 1u : 0u;
    const unsigned readers = convertThread || reader.Threads() > 1 ? reader.Threads() : 0u;
    if (diffused) how.threads = ThreadBudget(how.threads, writer + readers);
    if (!(st = halftone.Start(how, made.width, made.height, madeRows, *tail, colours)).ok()) return st;
    if (asTheyCome) return Pump(reader, halftone, flow);
    CRowSink* afterConvert = &halftone;
    if (chain.between != nullptr) {
        if (!(st = chain.between->Make(info, halftone, inserted)).ok()) return st;
        afterConvert = inserted.get();
    }
    CThreadedSink converted;
    const uint64_t convertedBytes = uint64_t{info.width} * probe.OutputBytesPerPixel();
    if (convertThread && converted.Start(convertedBytes, flow.bandRows, *afterConvert).ok()) afterConvert = &converted;
    if (!(st = convert.Start(info, chain.tone, to, flow.bandRows, *afterConvert)).ok()) return st;
    return Pump(reader, convert, flow);
}

CStatus RunChain(CRowReader& reader, const SChainSpec& chain, const SWriteSpec& asked, OpenWriterFn openWriter,
                 CByteSink& sink) {
    SPictureInfo made;
    CStatus st = ChainOutput(reader, chain, made);
    if (!st.ok()) return st;
    SWriteSpec spec = asked;
    spec.width = made.width;
    spec.height = made.height;
    spec.rowsBottomUp = made.bottomUp;
    std::unique_ptr<CRowSink> opened;
    if (!(st = openWriter(spec, sink, opened)).ok()) return st.About(ESubject::Output);
    COutputEnd writer(std::move(opened));
    return RunRows(reader, chain, writer);
}

}  // namespace tbd

namespace tbd {

CStatus WritePictureFile(const NativePath& output, std::unique_ptr<CRowReader>& reader,
                         std::unique_ptr<CByteSource>& input, const SChainSpec& chain, const SWriteSpec& spec,
                         OpenWriterFn openWriter) {
    bool ran = false;
    auto produce = [&](CByteSink& sink) {
        ran = true;
        const CStatus st = RunChain(*reader, chain, spec, openWriter, sink);
        reader.reset();  // the input is closed before the output takes its name (they may be one file)
        input.reset();
        return st;
    };
    const CStatus st = WriteOutputFile(output, produce);
    if (!st.ok() && !ran) {
        const CStatus damaged = Drain(*reader, 64);
        if (!damaged.ok()) return damaged;
    }
    return st;
}

}  // namespace tbd
