// TIFF files through libtiff, every directory a page. A page whose one strip the PDF filter the
// driver writes reads as it stands (CCITT G3 one-dimensional and G4 in min-is-white, LZW and
// Deflate without a predictor, in a layout the driver has an image template for) is passed
// through byte for byte; any other page is decoded and encoded again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/zampdf/pages/Image.h"

namespace zampdf {

// The facts of one directory that decide how its page is carried.
struct TiffDirectory {
    uint32_t width = 0;
    uint32_t height = 0;
    int bitsPerSample = 1;
    int samplesPerPixel = 1;
    int extraSamples = 0;
    int sampleFormat = 1;
    int photometric = -1;
    int compression = 1;
    int planarConfig = 1;
    int fillOrder = 1;
    int predictor = 1;
    uint32_t groupOptions = 0;  // T4Options or T6Options
    bool tiled = false;
    uint32_t strips = 0;
    uint64_t stripOffset = 0;     // of the first strip
    uint64_t stripByteCount = 0;  // of the first strip
    uint8_t stripStart[2] = {0, 0};
    bool stripStartKnown = false;
    int orientation = 1;
    int resolution = 0;   // dpi, 0 when not given
    int resolutionY = 0;  // vertical dpi when it differs from resolution, else 0
};

// The page's compression tag when the page is passed through, or 0 when it has to be decoded;
// *why tells the reason for a decode.
int32_t TiffPassThroughCompression(const TiffDirectory& directory, uint64_t fileSize, std::string* why);

// Every directory of the file as a page, but reduced-resolution copies (thumbnails: a
// NewSubfileType with FILETYPE_REDUCEDIMAGE), which are told in notes. None is appended when the file is refused.
Status ProbeTiff(const std::string& path, PageList* pages, std::vector<std::string>* warnings,
                 std::vector<std::string>* notes = nullptr);
// The same, each page handed to `sink` as soon as its directory is read; a file refused at a
// later directory leaves the pages before it with the sink.
Status ProbeTiff(const std::string& path, const PageSink& sink, std::vector<std::string>* warnings,
                 std::vector<std::string>* notes = nullptr);

}  // namespace zampdf
