// The halftone as a stage: gray rows in, rows of output levels (0 black, 255 white, or the
// codes the method writes) out, through one picture's halftoner; or colour rows (red, green,
// blue) in and a palette's indices out.
#pragma once

#include <memory>

#include "Buffer.h"
#include "ConvertStage.h"
#include "Methods.h"
#include "RowSink.h"

namespace tbd {

struct SColourHalftone;  // PaletteHalftoner.h

class CHalftoneStage final : public CRowSink {
public:
    // Bands of any height; `maxRows` is the height its buffer holds. With `colours`, the rows
    // are colour rows halftoned to that palette.
    CStatus Start(const SHalftone& how, uint32_t width, uint32_t height, uint32_t maxRows, CRowSink& next,
                  const SColourHalftone* colours = nullptr);
    // Rows of `info`'s layout in, made gray by `tone`'s rule as the halftone takes them: error
    // diffusion makes each row on the thread that halftones it (the conversion shared among
    // the wavefront's threads, not a stage of its own).
    void ConvertFirst(const SPictureInfo& info, const STone& tone);
    CStatus Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) override;
    CStatus Close() override { return m_next->Close(); }

private:
    CRowSink* m_next = nullptr;
    std::unique_ptr<CHalftoner> m_halftoner;
    uint32_t m_width = 0, m_maxRows = 1;
    CRowConverter m_converter;
    bool m_converts = false;
    ByteBuffer m_rows;
};

}  // namespace tbd
