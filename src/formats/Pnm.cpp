// Netpbm formats: the header (magic, then width, height and maxval as decimal tokens between
// whitespace and # comments; PAM's WIDTH/HEIGHT/DEPTH/MAXVAL/TUPLTYPE lines up to ENDHDR),
// then the samples, plain (decimal text) or raw (one byte each, or two big-endian bytes when
// maxval is above 255). PBM's 1 is black; PAM's BLACKANDWHITE 1 is white. Only the first
// picture of a file is read.
#include <cstdio>
#include <cstring>
#include <string>

#include "FormatCodecs.h"

namespace tbd {
namespace {

CStatus Bad(const char* why) { return CStatus::Fail(EStatus::BadPicture, why); }
CStatus ReadError() { return CStatus::Fail(EStatus::OpenInput, "cannot read the input"); }

// Reads a source byte by byte through a buffer.
class CCursor {
public:
    explicit CCursor(CByteSource& src) : m_src(src), m_size(src.Size()) {}
    uint64_t Position() const { return m_pos; }
    uint64_t Remaining() const { return m_size - m_pos; }
    // The next byte, or -1 at the end (or on a read error, which `Failed` then tells).
    int Next() {
        if (m_pos >= m_size) return -1;
        if (m_pos < m_start || m_pos >= m_start + m_fill) {
            const uint64_t left = m_size - m_pos;
            m_fill = left < sizeof m_buf ? static_cast<size_t>(left) : sizeof m_buf;
            m_start = m_pos;
            if (!m_src.ReadAt(m_start, m_buf, m_fill)) {
                m_failed = true;
                m_fill = 0;
                return -1;
            }
        }
        return m_buf[m_pos++ - m_start];
    }
    bool Failed() const { return m_failed; }

private:
    CByteSource& m_src;
    uint64_t m_size, m_pos = 0, m_start = 0;
    size_t m_fill = 0;
    uint8_t m_buf[1 << 16];
    bool m_failed = false;
};

bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Skips whitespace and comments; the first byte of the next token, or -1.
int SkipToToken(CCursor& in) {
    for (;;) {
        int c = in.Next();
        if (c == '#') {
            while (c != -1 && c != '\n' && c != '\r') c = in.Next();
            continue;
        }
        if (!IsSpace(c)) return c;
    }
}

// A decimal number of at most `max`; the byte after it is consumed.
CStatus ReadNumber(CCursor& in, uint32_t max, const char* what, uint32_t& out) {
    int c = SkipToToken(in);
    if (c < '0' || c > '9') return in.Failed() ? ReadError() : Bad(what);
    uint64_t v = 0;
    for (; c >= '0' && c <= '9'; c = in.Next()) {
        v = v * 10 + static_cast<uint32_t>(c - '0');
        if (v > max) return Bad(what);
    }
    if (c != -1 && !IsSpace(c) && c != '#') return Bad(what);
    if (c == '#') {  // a comment right after the number runs to the end of its line
        while (c != -1 && c != '\n' && c != '\r') c = in.Next();
    }
    out = static_cast<uint32_t>(v);
    return CStatus::Success();
}

struct SHeader {
    int kind = 0;  // 1 to 7
    uint32_t width = 0, height = 0, depth = 1, maxval = 1;
    bool bitmap = false;  // P1, P4: 1 is black
    bool plain = false;   // P1, P2, P3: decimal samples
    bool alpha = false;
};

CStatus ReadPamHeader(CCursor& in, SHeader& h) {
    bool w = false, ht = false, d = false, m = false;
    std::string tuple;
    for (;;) {
        std::string key;
        int c = SkipToToken(in);
        for (; c != -1 && !IsSpace(c); c = in.Next()) {
            if (key.size() > 16) return Bad("PAM header line too long");
            key += static_cast<char>(c);
        }
        if (key.empty()) return in.Failed() ? ReadError() : Bad("PAM header ends before ENDHDR");
        if (key == "ENDHDR") {
            while (c != -1 && c != '\n') c = in.Next();  // the rest of its line
            break;
        }
        if (key == "TUPLTYPE") {
            tuple.clear();
            while (c == ' ' || c == '\t') c = in.Next();
            for (; c != -1 && c != '\n'; c = in.Next())
                if (tuple.size() < 64) tuple += static_cast<char>(c);
            while (!tuple.empty() && IsSpace(tuple.back())) tuple.pop_back();
            continue;
        }
        CStatus st;
        if (key == "WIDTH") {
            st = ReadNumber(in, 0xFFFFFFFFu, "bad PAM width", h.width);
            w = true;
        } else if (key == "HEIGHT") {
            st = ReadNumber(in, 0xFFFFFFFFu, "bad PAM height", h.height);
            ht = true;
        } else if (key == "DEPTH") {
            st = ReadNumber(in, 4, "PAM depth must be 1 to 4", h.depth);
            d = true;
        } else if (key == "MAXVAL") {
            st = ReadNumber(in, 65535, "PAM maxval must be 1 to 65535", h.maxval);
            m = true;
        } else {
            return Bad("unknown PAM header line");
        }
        if (!st.ok()) return st;
    }
    if (!w || !ht || !d || !m) return Bad("PAM header lacks WIDTH, HEIGHT, DEPTH or MAXVAL");
    if (h.depth == 0 || h.maxval == 0) return Bad("PAM depth and maxval must not be 0");
    h.alpha = h.depth == 2 || h.depth == 4;
    if (tuple.rfind("BLACKANDWHITE", 0) == 0 && h.maxval != 1) return Bad("BLACKANDWHITE needs maxval 1");
    return CStatus::Success();
}

CStatus ReadHeader(CCursor& in, SHeader& h) {
    if (in.Next() != 'P') return Bad("no P1 to P7 signature");
    const int k = in.Next();
    if (k < '1' || k > '7') return Bad("no P1 to P7 signature");
    h.kind = k - '0';
    if (h.kind == 7) return ReadPamHeader(in, h);
    h.bitmap = h.kind == 1 || h.kind == 4;
    h.plain = h.kind <= 3;
    h.depth = h.kind == 3 || h.kind == 6 ? 3 : 1;
    CStatus st = ReadNumber(in, 0xFFFFFFFFu, "bad width", h.width);
    if (st.ok()) st = ReadNumber(in, 0xFFFFFFFFu, "bad height", h.height);
    if (st.ok() && !h.bitmap) {
        st = ReadNumber(in, 65535, "maxval must be 1 to 65535", h.maxval);
        if (st.ok() && h.maxval == 0) st = Bad("maxval must be 1 to 65535");
    }
    return st;
}

ERowLayout LayoutOf(const SHeader& h) {
    switch (h.depth) {
        case 1: return ERowLayout::Gray;
        case 2: return ERowLayout::GrayAlpha;
        case 3: return ERowLayout::Rgb;
        default: return ERowLayout::Rgba;
    }
}

}  // namespace

// The magic number, then whitespace or a comment (netpbm's readers take "P6#..." too).
bool LooksLikePnm(const uint8_t* head, size_t n) {
    return n >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '7' && (IsSpace(head[2]) || head[2] == '#');
}

CStatus ReadPnm(CByteSource& src, const SReadOptions& options, SGrayPlane& out) {
    const SLimits& limits = options.limits;
    const STone& tone = options.tone;
    CCursor in(src);
    SHeader h;
    CStatus st = ReadHeader(in, h);
    if (!st.ok()) return st;
    if (h.width > kMaxDimension || h.height > kMaxDimension) return CheckPictureSize(limits, h.width, h.height, nullptr);
    const uint64_t samples = uint64_t{h.width} * h.depth;
    const uint32_t sampleBytes = h.maxval > 255 ? 2 : 1;
    const uint64_t rowBytes = h.bitmap ? (uint64_t{h.width} + 7) / 8 : samples * sampleBytes;
    // The data must be able to hold the picture before anything is allocated for it: raw
    // rows exactly, plain samples at least a byte each (bits) or two (numbers and spaces).
    const uint64_t count = samples * h.height;
    const uint64_t least = !h.plain ? rowBytes * h.height : h.bitmap ? count : count == 0 ? 0 : 2 * count - 1;
    if (least > in.Remaining()) return Bad("pixel data runs past the end of the file");
    if (!(st = AllocatePlane(limits, h.width, h.height, nullptr, out)).ok()) return st;
    ByteBuffer rowBuf, raw;
    if (!(st = AllocateBuffer(samples + 1, rowBuf)).ok() || !(st = AllocateBuffer(rowBytes + 1, raw)).ok()) return st;
    uint8_t* row = rowBuf.get();
    const ERowLayout layout = LayoutOf(h);
    const uint32_t maxval = h.maxval;
    auto scale = [maxval](uint32_t v) { return static_cast<uint8_t>((v * 255 + maxval / 2) / maxval); };
    uint64_t at = in.Position();
    for (uint32_t y = 0; y < h.height; ++y) {
        if (h.plain) {
            for (uint64_t i = 0; i < samples; ++i) {
                uint32_t v = 0;
                if (h.bitmap) {
                    const int c = SkipToToken(in);
                    if (c != '0' && c != '1') return in.Failed() ? ReadError() : Bad("bad bit in plain PBM data");
                    row[i] = c == '1' ? 0 : 255;
                    continue;
                }
                if (!(st = ReadNumber(in, 65535, "bad sample in plain data", v)).ok()) return st;
                if (v > maxval) return Bad("a sample is above maxval");
                row[i] = scale(v);
            }
        } else {
            if (!src.ReadAt(at, raw.get(), static_cast<size_t>(rowBytes))) return ReadError();
            at += rowBytes;
            const uint8_t* r = raw.get();
            for (uint64_t i = 0; i < samples; ++i) {
                if (h.bitmap) {
                    row[i] = (r[i / 8] >> (7 - i % 8)) & 1 ? 0 : 255;
                    continue;
                }
                const uint32_t v = sampleBytes == 2 ? (uint32_t{r[2 * i]} << 8 | r[2 * i + 1]) : r[i];
                if (v > maxval) return Bad("a sample is above maxval");
                row[i] = maxval == 255 ? static_cast<uint8_t>(v) : scale(v);
            }
        }
        GrayRow(tone, layout, row, out.pixels.get() + uint64_t{y} * h.width, h.width);
    }
    out.bottomUp = false;
    return CStatus::Success();
}

CStatus WritePbm(const SGrayPlane& p, int /*depth*/, CByteSink& sink) {
    char head[64];
    const int n = std::snprintf(head, sizeof head, "P4\n%u %u\n", p.width, p.height);
    if (!sink.Write(reinterpret_cast<const uint8_t*>(head), static_cast<size_t>(n)))
        return CStatus::Fail(EStatus::WriteOutput, "cannot write the output");
    const size_t rowBytes = (size_t{p.width} + 7) / 8;
    ByteBuffer row;
    CStatus st = AllocateBuffer(rowBytes + 1, row);
    if (!st.ok()) return st;
    for (uint32_t y = 0; y < p.height; ++y) {
        PackTwoLevelRow(TopRow(p, y), p.width, true, row.get());
        if (!sink.Write(row.get(), rowBytes)) return CStatus::Fail(EStatus::WriteOutput, "cannot write the output");
    }
    return CStatus::Success();
}

}  // namespace tbd
