#include "CHeaderWriter.h"

#include <cstring>
#include <new>
#include <vector>

#include "CheckedSize.h"

namespace tbd {
namespace {

constexpr size_t kFlushAt = 1 << 16;
constexpr unsigned kBytesPerLine = 16;

const char* const kKeywords[] = {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case", "catch", "char",
    "char16_t", "char32_t", "char8_t", "class", "compl", "concept", "const", "const_cast", "consteval", "constexpr",
    "constinit", "continue", "co_await", "co_return", "co_yield", "decltype", "default", "delete", "do", "double",
    "dynamic_cast", "else", "enum", "explicit", "export", "extern", "false", "float", "for", "friend", "goto", "if",
    "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq", "nullptr", "operator", "or",
    "or_eq", "private", "protected", "public", "register", "reinterpret_cast", "requires", "restrict", "return",
    "short", "signed", "sizeof", "static", "static_assert", "static_cast", "struct", "switch", "template", "this",
    "thread_local", "throw", "true", "try", "typedef", "typeid", "typename", "union", "unsigned", "using", "virtual",
    "void", "volatile", "wchar_t", "while", "xor", "xor_eq"};

bool IsAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string Hex(uint32_t v, int digits) {
    static const char kDigits[] = "0123456789abcdef";
    std::string s = "0x";
    for (int i = digits - 1; i >= 0; --i) s += kDigits[(v >> (4 * i)) & 15];
    return s;
}

std::string UpperWord(const std::string& s) {
    std::string u;
    for (char c : s) u += Upper(c);
    return u;
}

// Whether the header's name would be one of <stdint.h>'s and <stddef.h>'s: their types are
// STEM_t, their macros STEM_MAX, _MIN, _WIDTH (C23) and _C (in capitals), so the name is
// refused as one of them and where its own macros (NAME_WIDTH) would be.
bool StandardName(const std::string& name) {
    static const char* const kOthers[] = {"NULL", "offsetof", "max_align_t", "nullptr_t", "unreachable"};
    for (const char* o : kOthers)
        if (name == o) return true;
    std::vector<std::string> stems = {"intptr", "uintptr", "intmax", "uintmax", "ptrdiff", "size", "sig_atomic", "wchar", "wint"};
    for (const char* kind : {"int", "uint", "int_least", "uint_least", "int_fast", "uint_fast"})
        for (const char* bits : {"8", "16", "32", "64"}) stems.push_back(std::string(kind) + bits);
    const std::string upper = UpperWord(name);
    for (const std::string& stem : stems) {
        const std::string macro = UpperWord(stem);
        if (upper == macro || name == stem + "_t") return true;
        for (const char* suffix : {"_MAX", "_MIN", "_WIDTH", "_C"})
            if (name == macro + suffix) return true;
    }
    return false;
}

CStatus WriteFailed() { return CStatus::Fail(EStatus::WriteOutput, "cannot write the output"); }

}  // namespace

std::string CHeaderName(const char* path) {
    std::string file = path != nullptr ? path : "";
    const size_t slash = file.find_last_of("/\\");
    if (slash != std::string::npos) file = file.substr(slash + 1);
    const size_t dot = file.rfind('.');
    if (dot != std::string::npos) file = file.substr(0, dot);
    std::string name;
    for (char c : file) name += IsAlnum(c) ? c : '_';
    if (name.find_first_not_of('_') == std::string::npos) return "image";
    if (name[0] >= '0' && name[0] <= '9') name = "image_" + name;
    for (const char* k : kKeywords)
        if (name == k) return name + "_image";
    return StandardName(name) ? name + "_image" : name;
}

CStatus CCHeaderWriter::Put(const std::string& text, CByteSink& sink) {
    m_text += text;
    return m_text.size() >= kFlushAt ? Flush(sink) : CStatus::Success();
}

CStatus CCHeaderWriter::Flush(CByteSink& sink) {
    if (!m_text.empty() && !sink.Write(reinterpret_cast<const uint8_t*>(m_text.data()), m_text.size()))
        return WriteFailed();
    m_text.clear();
    return CStatus::Success();
}

CStatus CCHeaderWriter::OpenArray(const std::string& name, CByteSink& sink) {
    return Put("static const uint8_t " + name + "[" + m_macro + "_HEIGHT * " + m_macro + "_ROW_BYTES] " + m_macro +
                   "_PROGMEM = {\n",
               sink);
}

CStatus CCHeaderWriter::Begin(const SCHeader& h, CByteSink& sink) {
    try {
        const unsigned bits = h.bitsPerPixel;
        if ((bits != 1 && bits != 2 && bits != 4 && bits != 8) || h.palette == nullptr || h.palette->count == 0 ||
            (h.twoPlanes ? bits != 1 || h.palette->count != 3 : h.palette->count > (1u << bits)))
            return CStatus::Fail(EStatus::Internal, "an unusable C header setup");
        // C has no empty arrays.
        if (h.width == 0 || h.height == 0)
            return CStatus::Fail(EStatus::Unsupported, "an empty picture has no C header form");
        m_name = CHeaderName(h.outputPath);
        m_macro.clear();
        for (char c : m_name) m_macro += Upper(c);
        m_text.clear();
        m_planes = h.twoPlanes ? 2 : 1;
        m_done = 0;
        const uint64_t rowBytes = PackedRowBytes(h.width, bits);
        if (!CheckedMul(rowBytes, h.height, m_planeBytes))
            return CStatus::Fail(EStatus::TooLarge, "the picture is too large for a C header");
        const std::string w = std::to_string(h.width), ht = std::to_string(h.height), n = std::to_string(h.palette->count);
        std::string text = "/* " + m_name + ": " + w + " x " + ht + " pixels";
        if (h.twoPlanes) {
            text += ", two planes of 1 bit per pixel: " + m_name + "_black for the black ink and " + m_name +
                    "_colour for the colour,\n   a " + (h.inkIsZero ? "clear" : "set") + " bit where the ink goes.\n";
        } else {
            text += ", " + std::to_string(bits) + (bits == 1 ? " bit" : " bits") +
                    " per pixel, each pixel the index of its colour in " + m_name + "_palette.\n";
        }
        text += "   Rows run from the top, " + m_macro + "_ROW_BYTES bytes each, the first pixel in the most significant\n"
                "   bits of a byte, each row padded to a whole byte. Colours are 0xRRGGBB. */\n"
                "#ifndef " + m_macro + "_H\n#define " + m_macro + "_H\n\n#include <stdint.h>\n"
                "#if defined(__AVR__)\n#include <avr/pgmspace.h>\n#endif\n"
                "#ifdef PROGMEM\n#define " + m_macro + "_PROGMEM PROGMEM\n#else\n#define " + m_macro + "_PROGMEM\n#endif\n\n";
        text += "#define " + m_macro + "_WIDTH " + w + "\n";
        text += "#define " + m_macro + "_HEIGHT " + ht + "\n";
        text += "#define " + m_macro + "_BITS_PER_PIXEL " + std::to_string(bits) + "\n";
        text += "#define " + m_macro + "_ROW_BYTES " + std::to_string(rowBytes) + "\n";
        text += "#define " + m_macro + "_COLOURS " + n + "\n\n";
        text += "static const uint32_t " + m_name + "_palette[" + m_macro + "_COLOURS] = {";
        for (uint32_t k = 0; k < h.palette->count; ++k) {
            const SColour c = h.palette->native[k];
            text += std::string(k % 8 == 0 ? "\n    " : " ") + Hex(uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b, 6) + ",";
        }
        text += "\n};\n\n/* The colour of an index. */\nstatic inline uint32_t " + m_name + "_colour_of(unsigned index) {\n"
                "    return index < " + m_macro + "_COLOURS ? " + m_name + "_palette[index] : 0;\n}\n\n";
        CStatus st = Put(text, sink);
        if (!st.ok()) return st;
        return OpenArray(h.twoPlanes ? m_name + "_black" : m_name, sink);
    } catch (const std::bad_alloc&) {
        return CStatus::Fail(EStatus::OutOfMemory, "out of memory for the C header");
    }
}

CStatus CCHeaderWriter::Write(const uint8_t* data, size_t n, CByteSink& sink) {
    static const char kDigits[] = "0123456789abcdef";
    try {
        for (size_t i = 0; i < n; ++i) {
            if (m_done == m_planes * m_planeBytes) return CStatus::Fail(EStatus::Internal, "more bytes than the picture has");
            const uint64_t inPlane = m_done < m_planeBytes ? m_done : m_done - m_planeBytes;
            m_text += inPlane % kBytesPerLine == 0 ? "    0x" : " 0x";
            m_text += kDigits[data[i] >> 4];
            m_text += kDigits[data[i] & 15];
            m_text += ',';
            if (inPlane % kBytesPerLine == kBytesPerLine - 1 || inPlane + 1 == m_planeBytes) m_text += '\n';
            if (++m_done == m_planeBytes && m_planes == 2) {
                m_text += "};\n\n";
                CStatus st = OpenArray(m_name + "_colour", sink);
                if (!st.ok()) return st;
            }
            if (m_text.size() >= kFlushAt) {
                CStatus st = Flush(sink);
                if (!st.ok()) return st;
            }
        }
        return CStatus::Success();
    } catch (const std::bad_alloc&) {
        return CStatus::Fail(EStatus::OutOfMemory, "out of memory for the C header");
    }
}

CStatus CCHeaderWriter::End(CByteSink& sink) {
    if (m_done != m_planes * m_planeBytes) return CStatus::Fail(EStatus::Internal, "the C header is missing bytes");
    try {
        CStatus st = Put("};\n\n#endif /* " + m_macro + "_H */\n", sink);
        if (!st.ok()) return st;
        return Flush(sink);
    } catch (const std::bad_alloc&) {
        return CStatus::Fail(EStatus::OutOfMemory, "out of memory for the C header");
    }
}

}  // namespace tbd
