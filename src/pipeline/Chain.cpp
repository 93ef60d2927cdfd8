#include "Chain.h"

#include <algorithm>
#include <functional>
#include <new>
#include <utility>
#include <vector>

#include "ConvertStage.h"
#include "HalftoneStage.h"
#include "OrientStage.h"
#include "Orientation.h"
#include "OutputFile.h"
#include "Pipeline.h"
#include "StageChain.h"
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

CStatus ChainOutput(const CRowReader& reader, const SChainPlan& chain, SPictureInfo& out) {
    const SPictureInfo shown = ShownInfo(reader.Info());
    out = shown;
    if (chain.between == nullptr) return CStatus::Success();
    CStatus st = chain.between->Plan(shown, out);
    if (out.layout != ERowLayout::Rgb) out.layout = ERowLayout::Gray;
    return st;
}

CStatus RunRows(CRowReader& reader, const SChainPlan& chain, CRowSink& end) {
    const SPictureInfo& info = reader.Info();  // as stored, up to the orientation
    const SPictureInfo shown = ShownInfo(info);
    const bool turned = Turns(info.orientation);
    SPictureInfo made;
    CStatus st = ChainOutput(reader, chain, made);
    if (!st.ok()) return st;
    const bool diffused = chain.halftone.method != nullptr && chain.halftone.method->matrix != nullptr;
    const unsigned halftoneThreads =
        diffused ? DiffusionThreads(chain.halftone.threads, made.width, made.height, chain.halftone.serpentine) : 1;
    // Error diffusion shares a band's rows among its threads: a band holds sixteen rows for each,
    // as each band costs the wavefront a start and a drain and the stages a hand-off (eight a
    // thread took 10-15 % longer at 8192^2 on 6 cores).
    // The palette's pattern dither shares a band's columns: a band of some tens of rows keeps
    // its threads busy for longer than it takes to wake them.
    const bool patterned = chain.colours.palette != nullptr && chain.halftone.method != nullptr &&
                           chain.halftone.method->map != nullptr;
    const uint32_t minRows = patterned ? 128 : 16 * halftoneThreads;
    const SFlow flow = chain.flow != nullptr ? *chain.flow : PlanFlow(info, reader.PreferredRows(), minRows, chain.threads);
    // The stages' rows go on in bands of the picture they make, as a decoded one of its width
    // would (an output far wider than the input takes fewer rows a band).
    const uint32_t madeRows = (chain.between != nullptr || SwapsSides(info.orientation)) && chain.flow == nullptr
                                  ? PlanFlow(made, 1, minRows, chain.threads).bandRows
                                  : flow.bandRows;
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
    // Error diffusion of gray on several threads makes its gray rows itself, each on the thread
    // that halftones it, just before it does: the conversion (at 8192^2 some 40 % of the
    // diffusion's time) is then shared among the wavefront's threads, where as a stage of its
    // own it ran on one and set the pace on 4 and 6 processors. A wavefront of one thread keeps
    // the stage, which overlaps it; without stage threads the row is made where it is used.
    // Rows turned or passed through inserted stages are converted ahead of those.
    const bool convertInHalftone = diffused && colours == nullptr && chain.between == nullptr && !turned &&
                                   !probe.PassThrough() && (halftoneThreads > 1 || !flow.threaded);
    const bool convertThread = flow.threaded && !asTheyCome && !probe.PassThrough() && !convertInHalftone;
    // The stages, first to last: [convert] -> [a thread] -> [inserted] -> halftone -> [a thread]
    // -> the end.
    std::vector<SStageDescriptor> stages;
    auto add = [&stages](const char* name, std::function<CStatus(CRowSink&, std::unique_ptr<CRowSink>&)> make) {
        SStageDescriptor d;
        d.name = name;
        d.make = std::move(make);
        stages.push_back(std::move(d));
    };
    // A thread of its own ahead of `next`, where one is to be had (else none, and the rows go
    // straight on).
    auto thread = [](uint64_t rowBytes, uint32_t maxRows, CRowSink& next, std::unique_ptr<CRowSink>& out, bool* started) {
        std::unique_ptr<CThreadedSink> t(new (std::nothrow) CThreadedSink);
        if (t && t->Start(rowBytes, maxRows, next).ok()) {
            out = std::move(t);
            if (started != nullptr) *started = true;
        }
        return CStatus::Success();
    };
    const uint64_t convertedBytes = uint64_t{info.width} * probe.OutputBytesPerPixel();
    if (!asTheyCome && !convertInHalftone) {
        add("the conversion", [&](CRowSink& next, std::unique_ptr<CRowSink>& out) {
            std::unique_ptr<CConvertStage> convert(new (std::nothrow) CConvertStage);
            if (!convert) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the conversion");
            const CStatus started = convert->Start(info, chain.tone, to, flow.bandRows, next);
            out = std::move(convert);
            return started;
        });
        if (convertThread)
            add("the converted rows' thread", [&](CRowSink& next, std::unique_ptr<CRowSink>& out) {
                return thread(convertedBytes, flow.bandRows, next, out, nullptr);
            });
    }
    // the stored rows as they come (converted, or a palette's colours as they are), turned
    const uint32_t turnedBytes = asTheyCome ? BytesPerPixel(info.layout) : probe.OutputBytesPerPixel();
    if (turned) {
        add("the picture turned as its orientation shows it", [&](CRowSink& next, std::unique_ptr<CRowSink>& out) {
            std::unique_ptr<COrientStage> orient(new (std::nothrow) COrientStage);
            if (!orient) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the orientation");
            const CStatus started = orient->Start(info.orientation, info.width, info.height, turnedBytes, madeRows, next);
            out = std::move(orient);
            return started;
        });
        if (!COrientStage::Streams(info.orientation)) {
            stages.back().wholePicture = true;
            stages.back().heldBytes = COrientStage::HeldBytes(info.orientation, info.width, info.height, turnedBytes);
        }
    }
    if (chain.between != nullptr)
        add("the inserted stages",
            [&](CRowSink& next, std::unique_ptr<CRowSink>& out) { return chain.between->Make(shown, next, out); });
    bool outputThread = false;
    add("the halftone", [&](CRowSink& next, std::unique_ptr<CRowSink>& out) {
        // The diffusion's wavefront takes the processors the reader (and converter) and the
        // writer leave, so that no thread of it spins on a processor another stage needs. Next
        // to a palette's search (some 15 ns a pixel) the writer of its indices is idle most of
        // the time and is not counted.
        SHalftone how = chain.halftone;
        // The reader's threads count where the halftone has a thread of its own, or where they
        // are decoders of their own; a reader on the halftone's thread is the halftone's.
        const unsigned writer = outputThread && colours == nullptr ? 1u : 0u;
        const unsigned readers = convertThread || reader.Threads() > 1 ? reader.Threads() : 0u;
        if (diffused) how.threads = ThreadBudget(how.threads, writer + readers);
        std::unique_ptr<CHalftoneStage> halftone(new (std::nothrow) CHalftoneStage);
        if (!halftone) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the halftone");
        if (convertInHalftone) halftone->ConvertFirst(info, chain.tone);
        const CStatus started = halftone->Start(how, made.width, made.height, madeRows, next, colours);
        out = std::move(halftone);
        return started;
    });
    if (flow.threaded)
        add("the halftoned rows' thread", [&](CRowSink& next, std::unique_ptr<CRowSink>& out) {
            return thread(made.width, madeRows, next, out, &outputThread);
        });
    CStageChain built;
    const uint64_t budget = MemoryBudget(chain.limits, info.inputBytes);
    CStageMemory memory(budget - std::min(budget, info.readerBytes));
    if (!(st = built.Build(std::move(stages), end, &memory)).ok()) return st;
    return Pump(reader, built, flow);
}

CStatus RunChain(CRowReader& reader, const SChainPlan& chain, const SOutputForm& asked, OpenWriterFn openWriter,
                 CByteSink& sink) {
    SPictureInfo made;
    CStatus st = ChainOutput(reader, chain, made);
    if (!st.ok()) return st;
    SOutputForm form = asked;
    form.width = made.width;
    form.height = made.height;
    form.rowsBottomUp = made.bottomUp;
    std::unique_ptr<CRowSink> opened;
    if (!(st = openWriter(form, sink, opened)).ok()) return st.About(ESubject::Output);
    COutputEnd writer(std::move(opened));
    return RunRows(reader, chain, writer);
}

}  // namespace tbd

namespace tbd {

CStatus WritePictureFile(const NativePath& output, std::unique_ptr<CRowReader>& reader,
                         std::unique_ptr<CByteSource>& input, const SChainPlan& chain, const SOutputForm& form,
                         OpenWriterFn openWriter) {
    bool ran = false;
    auto produce = [&](CByteSink& sink) {
        ran = true;
        const CStatus st = RunChain(*reader, chain, form, openWriter, sink);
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
