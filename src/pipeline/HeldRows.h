// A picture's rows read whole into memory once, for a job that goes through them twice (a
// look at what the picture shows, then the stages): readers over the held rows give them again
// with the picture's own description.
#pragma once

#include <cstdint>
#include <memory>

#include "Buffer.h"
#include "RowReader.h"

namespace tbd {

class CHeldRows {
public:
    // What is held at most; a larger picture is read twice instead.
    static constexpr uint64_t kMaxBytes = uint64_t{64} << 20;
    static uint64_t Bytes(const SPictureInfo& info);
    // Every row of `reader`, and its Finish().
    CStatus Read(CRowReader& reader);
    // A reader of the held rows from the first (null without memory for it); each holds them
    // as long as it lives.
    std::unique_ptr<CRowReader> Reader() const;

private:
    struct SRows {
        SPictureInfo info;
        ByteBuffer bytes;
        size_t stride = 0;
    };
    std::shared_ptr<SRows> m_rows;
};

}  // namespace tbd
