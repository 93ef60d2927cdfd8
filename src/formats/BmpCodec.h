// BMP's reader and writer for the format table: the file as rows in stored order (CBmpReader),
// and the halftoned rows back as BMP, keeping a BMP input's headers as the module does.
#pragma once

#include <memory>

#include "BmpRecords.h"
#include "ByteSource.h"
#include "GrayPlane.h"
#include "RowReader.h"
#include "RowWriter.h"

namespace tbd {

CStatus OpenBmpRows(CByteSource& src, const SReadOptions& options, std::unique_ptr<CRowReader>& out);

// 8-bit over the gray ramp, or 1-bit black and white; from a BMP input, its row order and the
// header fields the module's output keeps.
CStatus OpenBmpWriter(const SOutputForm& form, CByteSink& sink, std::unique_ptr<CRowSink>& out);

// The gray ramp palette of 8-bit output, with the fourth bytes of an 8-bit BMP input's palette
// where the module's output keeps them.
void GrayRampPalette(const SPictureInfo& source, RGBQUAD out[256]);

}  // namespace tbd
