// The C header form of a picture, as makers paste pictures into Arduino and ESP32 sketches:
// the packed rows (PackedRows.h) as a byte array, with the width, height, bits per pixel,
// bytes per row and the palette (native colours, 0xRRGGBB), all named from the output's file
// name ("door-sign.h": door_sign, DOOR_SIGN_WIDTH, ...). Valid C99 and C++; on AVR the
// arrays go to program memory (PROGMEM), where they are read with pgm_read_byte. The
// two-plane form holds two arrays, NAME_black and NAME_colour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ByteSource.h"
#include "Palette.h"
#include "Status.h"

namespace tbd {

struct SCHeader {
    const char* outputPath = nullptr;  // its last part, without the extension, names things
    uint32_t width = 0, height = 0;
    unsigned bitsPerPixel = 1;  // 1, 2, 4 or 8; 1 for two planes
    const SDevicePalette* palette = nullptr;
    bool twoPlanes = false;
    bool inkIsZero = false;  // two planes: a clear bit marks the ink (CTwoPlanes)
};

// The C name of a picture written to `path`: letters, digits and underscores of the file's
// name without its extension, others made underscores; "image" when nothing is left, with
// "image_" before a leading digit and "_image" after a keyword of C or C++ or a name of
// <stdint.h> or <stddef.h> (uint8_t, INT8_MAX, size: its SIZE_WIDTH would be theirs).
std::string CHeaderName(const char* path);

// Takes the packed bytes in order, in as many pieces as the caller likes (for two planes:
// the black plane's rows, then the colour plane's), and writes the header around them.
class CCHeaderWriter {
public:
    CStatus Begin(const SCHeader& header, CByteSink& sink);
    CStatus Write(const uint8_t* data, size_t n, CByteSink& sink);
    CStatus End(CByteSink& sink);

private:
    CStatus Put(const std::string& text, CByteSink& sink);
    CStatus Flush(CByteSink& sink);
    CStatus OpenArray(const std::string& name, CByteSink& sink);

    std::string m_name, m_macro, m_text;
    uint64_t m_planeBytes = 0, m_done = 0;
    unsigned m_planes = 1;
};

}  // namespace tbd
