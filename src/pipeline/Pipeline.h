// Running a picture's rows from its reader through a chain of stages: in bands, each stage's
// buffer a band's worth, and where it pays the reader and the writer on threads of their own
// with bounded queues between them, so that the time is that of the slowest stage rather than
// the sum.
#pragma once

#include <cstdint>
#include <memory>
#include <thread>

#include "BandQueue.h"
#include "RowReader.h"
#include "RowSink.h"

namespace tbd {

// How a picture's rows flow.
struct SFlow {
    uint32_t bandRows = 1;   // rows read at a time
    bool threaded = false;   // the reader and the writer on threads of their own
};

// Bands of about a quarter of a megabyte of decoded rows (a whole number of the reader's
// preferred rows, and at least `minRows` where a row is small), threads for pictures large
// enough to repay them when the caller allows more than one.
SFlow PlanFlow(const SPictureInfo& info, uint32_t preferredRows, uint32_t minRows, unsigned threads);

// Reads every row of `reader` into `head` in bands, checks the reader's end, then closes the
// chain. A damaged input is the failure reported before any failure of the stages: when a
// stage fails, the rest of the input is still read (and dropped) to find out.
CStatus Pump(CRowReader& reader, CRowSink& head, const SFlow& flow);

// Reads the rest of the input, dropping the rows: its failure, if it is damaged.
CStatus Drain(CRowReader& reader, uint32_t bandRows);

// Passes rows on to `next` on a thread of its own, through a queue of a few bands of at most
// `maxRows` rows (a taller band goes in parts).
class CThreadedSink final : public CRowSink {
public:
    ~CThreadedSink() override;
    CStatus Start(uint64_t rowBytes, uint32_t maxRows, CRowSink& next);
    CStatus Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) override;
    CStatus Close() override;
    uint8_t* Reserve(uint32_t count, ptrdiff_t& stride) override;

private:
    void Work();
    CStatus Failure();

    CRowSink* m_next = nullptr;
    CBandQueue m_queue;
    uint64_t m_rowBytes = 0;
    uint32_t m_maxRows = 1;
    std::thread m_thread;
    std::mutex m_lock;
    CStatus m_failure;  // the first failure of the stages after this one
    bool m_failed = false;
};

}  // namespace tbd
