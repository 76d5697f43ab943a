// Netpbm files (PBM, PGM, PPM; plain and raw): the header, then rows read as they are needed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Samples.h"
#include "tools/zampdf/pages/Image.h"

namespace zampdf {

struct PnmHeader {
    int format = 0;  // 1 to 6, from the magic number P1 to P6
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t maxValue = 1;  // 1 for bitmaps
    size_t dataOffset = 0;  // where the raster starts
    bool plain() const { return format <= 3; }
};

// The header at the start of data; an input error names what is wrong.
Status ParsePnmHeader(const uint8_t* data, size_t size, PnmHeader* header);

// The layout of the header's samples, as RowConverter takes them.
SampleLayout PnmLayout(const PnmHeader& header);

Status ProbePnm(const std::string& path, PageList* pages);

}  // namespace zampdf
