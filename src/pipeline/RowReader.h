// A picture's reader, delivering its decoded rows in stored order a band at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Rows.h"
#include "Status.h"

namespace tbd {

class CRowReader {
public:
    virtual ~CRowReader() = default;
    const SPictureInfo& Info() const { return m_info; }
    // Rows the reader decodes together (a strip, a band of JPEG blocks), for bands that fit
    // them; 0: any count.
    virtual uint32_t PreferredRows() const { return 0; }
    // The processors the reader keeps busy while it reads: the caller's thread, or the threads
    // of several decoders (the caller's then waits for them).
    virtual unsigned Threads() const { return 1; }
    // The next `count` rows (at most the rows left), `stride` bytes apart, in Info().layout.
    virtual CStatus ReadRows(uint8_t* rows, ptrdiff_t stride, uint32_t count) = 0;
    // After the last row: checks what the format holds past it (the end of an RLE stream).
    virtual CStatus Finish() { return CStatus::Success(); }

protected:
    SPictureInfo m_info;
};

}  // namespace tbd
