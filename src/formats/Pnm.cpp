// Netpbm formats: the header (magic, then width, height and maxval as decimal tokens between
// whitespace and # comments; PAM's WIDTH/HEIGHT/DEPTH/MAXVAL/TUPLTYPE lines up to ENDHDR),
// then the samples, plain (decimal text) or raw (one byte each, or two big-endian bytes when
// maxval is above 255). PBM's 1 is black; PAM's BLACKANDWHITE 1 is white. Only the first
// picture of a file is read.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "FormatCodecs.h"
#include "ReverseRows.h"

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

namespace {

// A netpbm picture as rows: plain samples read in turn through the header's cursor, raw rows
// a band at a time where they lie.
class CPnmReader final : public CRowReader {
public:
    explicit CPnmReader(CByteSource& src) : m_src(src), m_in(src) {}

    CStatus Open(const SLimits& limits) {
        CStatus st = ReadHeader(m_in, m_h);
        if (!st.ok()) return st;
        if (m_h.width == 0 || m_h.height == 0) return Bad("the picture has no pixels (its width or height is 0)");
        if (m_h.width > kMaxDimension || m_h.height > kMaxDimension) return CheckPictureSize(limits, m_h.width, m_h.height, nullptr);
        m_samples = uint64_t{m_h.width} * m_h.depth;
        m_sampleBytes = m_h.maxval > 255 ? 2 : 1;
        m_rowBytes = m_h.bitmap ? (uint64_t{m_h.width} + 7) / 8 : m_samples * m_sampleBytes;
        // The data must be able to hold the picture before anything is allocated for it: raw
        // rows exactly, plain samples at least a byte each (bits) or two (numbers and spaces).
        const uint64_t count = m_samples * m_h.height;
        const uint64_t least = !m_h.plain ? m_rowBytes * m_h.height : m_h.bitmap ? count : count == 0 ? 0 : 2 * count - 1;
        if (least > m_in.Remaining()) return Bad("pixel data runs past the end of the file");
        if (m_h.width == 0 || m_h.height == 0) return Bad("the picture has no pixels (its width or height is 0)");
        if (!(st = CheckPictureSize(limits, m_h.width, m_h.height, nullptr)).ok()) return st;
        m_at = m_in.Position();
        m_info.width = m_h.width;
        m_info.height = m_h.height;
        m_info.layout = LayoutOf(m_h);
        return st;
    }

    CStatus ReadRows(uint8_t* rows, ptrdiff_t stride, uint32_t count) override {
        CStatus st;
        if (!m_h.plain) {
            if (m_rawRows < count && !(st = AllocateBuffer(m_rowBytes * count + 1, m_raw)).ok()) return st;
            if (m_rawRows < count) m_rawRows = count;
            if (!m_src.ReadAt(m_at, m_raw.get(), static_cast<size_t>(m_rowBytes * count))) return ReadError();
            m_at += m_rowBytes * count;
        }
        for (uint32_t r = 0; r < count; ++r) {
            uint8_t* row = rows + static_cast<ptrdiff_t>(r) * stride;
            st = m_h.plain ? PlainRow(row) : RawRow(m_raw.get() + r * m_rowBytes, row);
            if (!st.ok()) return st;
        }
        return st;
    }

private:
    uint8_t Scale(uint32_t v) const { return static_cast<uint8_t>((v * 255 + m_h.maxval / 2) / m_h.maxval); }

    CStatus PlainRow(uint8_t* row) {
        for (uint64_t i = 0; i < m_samples; ++i) {
            if (m_h.bitmap) {
                const int c = SkipToToken(m_in);
                if (c != '0' && c != '1') return m_in.Failed() ? ReadError() : Bad("bad bit in plain PBM data");
                row[i] = c == '1' ? 0 : 255;
                continue;
            }
            uint32_t v = 0;
            CStatus st = ReadNumber(m_in, 65535, "bad sample in plain data", v);
            if (!st.ok()) return st;
            if (v > m_h.maxval) return Bad("a sample is above maxval");
            row[i] = Scale(v);
        }
        return CStatus::Success();
    }

    CStatus RawRow(const uint8_t* r, uint8_t* row) const {
        for (uint64_t i = 0; i < m_samples; ++i) {
            if (m_h.bitmap) {
                row[i] = (r[i / 8] >> (7 - i % 8)) & 1 ? 0 : 255;
                continue;
            }
            const uint32_t v = m_sampleBytes == 2 ? (uint32_t{r[2 * i]} << 8 | r[2 * i + 1]) : r[i];
            if (v > m_h.maxval) return Bad("a sample is above maxval");
            row[i] = m_h.maxval == 255 ? static_cast<uint8_t>(v) : Scale(v);
        }
        return CStatus::Success();
    }

    CByteSource& m_src;
    CCursor m_in;
    SHeader m_h;
    uint64_t m_samples = 0, m_rowBytes = 0, m_at = 0;
    uint32_t m_sampleBytes = 1;
    ByteBuffer m_raw;
    uint32_t m_rawRows = 0;
};

// The name's extension, lower case, with its dot ("" for none).
std::string ExtensionOfName(const std::string& name) {
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return "";
    std::string ext = name.substr(dot);
    for (char& c : ext) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return ext;
}

// P4 (1 for black), P5 (gray levels) or P6 (colours) as the rows arrive, gathered into writes
// of about a megabyte. A name ending .pgm or .ppm asks for that form whatever the picture holds
// (but colours in a PGM), one ending .pam P7 (GRAYSCALE or RGB); else black and white at 1 bit is P4, gray levels P5, colours P6.
class CPnmWriter final : public CRowSink {
public:
    CStatus Start(const SOutputForm& form, CByteSink& sink) {
        m_sink = &sink;
        m_width = form.width;
        const SDevicePalette* p = form.palette;
        const bool colours = p != nullptr && GrayRampLevels(*p) == 0;
        const std::string ext = ExtensionOfName(form.name);
        const bool pam = ext == ".pam";  // P7, rows as P5's or P6's: a byte a sample
        m_kind = ext == ".ppm" || (colours && ext != ".pgm") ? 6
                 : ext == ".pgm" || pam || p != nullptr || form.depth == 8 ? 5
                                                                           : 4;
        if (m_kind == 5 && colours)
            return CStatus::Fail(EStatus::Unsupported, "a PGM file holds gray levels, not colours; name the output .ppm");
        // each index (or 0 and 255) as the gray or colour it stands for
        for (uint32_t k = 0; k < 256; ++k) {
            const SColour c = p != nullptr ? (k < p->count ? p->native[k] : SColour{0, 0, 0})
                                           : (k != 0 ? SColour{255, 255, 255} : SColour{0, 0, 0});
            m_colour[k][0] = c.r;
            m_colour[k][1] = c.g;
            m_colour[k][2] = c.b;
        }
        char head[112];
        const int n = pam ? std::snprintf(head, sizeof head, "P7\nWIDTH %u\nHEIGHT %u\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n",
                                          form.width, form.height, m_kind == 6 ? 3 : 1, m_kind == 6 ? "RGB" : "GRAYSCALE")
                      : m_kind == 4 ? std::snprintf(head, sizeof head, "P4\n%u %u\n", form.width, form.height)
                                    : std::snprintf(head, sizeof head, "P%d\n%u %u\n255\n", m_kind, form.width, form.height);
        if (!sink.Write(reinterpret_cast<const uint8_t*>(head), static_cast<size_t>(n))) return WriteFailed();
        m_rowBytes = m_kind == 4 ? (size_t{form.width} + 7) / 8 : size_t{form.width} * (m_kind == 6 ? 3 : 1);
        m_chunkRows = m_rowBytes >= (1u << 20) ? 1 : (size_t{1} << 20) / (m_rowBytes == 0 ? 1 : m_rowBytes);
        return AllocateBuffer(uint64_t{m_rowBytes} * m_chunkRows + 1, m_chunk);
    }
    CStatus Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) override {
        for (uint32_t r = 0; r < count; ++r) {
            const uint8_t* row = rows + static_cast<ptrdiff_t>(r) * stride;
            uint8_t* out = m_chunk.get() + m_held * m_rowBytes;
            if (m_kind == 4) {
                PackTwoLevelRow(row, m_width, true, out);
            } else if (m_kind == 5) {
                for (uint32_t x = 0; x < m_width; ++x) out[x] = m_colour[row[x]][0];
            } else {
                for (uint32_t x = 0; x < m_width; ++x, out += 3) std::memcpy(out, m_colour[row[x]], 3);
            }
            if (++m_held == m_chunkRows && !Flush()) return WriteFailed();
        }
        return CStatus::Success();
    }
    CStatus Close() override { return Flush() ? CStatus::Success() : WriteFailed(); }

private:
    static CStatus WriteFailed() { return CStatus::Fail(EStatus::WriteOutput, "cannot write the output"); }
    bool Flush() {
        const bool ok = m_held == 0 || m_sink->Write(m_chunk.get(), m_held * m_rowBytes);
        m_held = 0;
        return ok;
    }

    CByteSink* m_sink = nullptr;
    uint32_t m_width = 0;
    int m_kind = 4;
    uint8_t m_colour[256][3] = {};
    size_t m_rowBytes = 0, m_chunkRows = 1, m_held = 0;
    ByteBuffer m_chunk;
};

}  // namespace

CStatus OpenPnmRows(CByteSource& src, const SReadOptions& options, std::unique_ptr<CRowReader>& out) {
    std::unique_ptr<CPnmReader> r(new (std::nothrow) CPnmReader(src));
    if (!r) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the PNM reader");
    CStatus st = r->Open(options.limits);
    if (st.ok()) out = std::move(r);
    return st;
}

CStatus ReadPnm(CByteSource& src, const SReadOptions& options, SGrayPlane& out) {
    std::unique_ptr<CRowReader> r;
    const CStatus st = OpenPnmRows(src, options, r);
    return st.ok() ? GrayPlaneOfRows(*r, options, src.Size(), out) : st;
}

CStatus OpenPnmWriter(const SOutputForm& form, CByteSink& sink, std::unique_ptr<CRowSink>& out) {
    std::unique_ptr<CPnmWriter> w(new (std::nothrow) CPnmWriter);
    if (!w) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the PNM writer");
    CStatus st = w->Start(form, sink);
    if (!st.ok()) return st;
    return TopRowsFirst(form, std::move(w), out);
}

}  // namespace tbd
