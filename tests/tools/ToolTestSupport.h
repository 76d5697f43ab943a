// Helpers of the tool's tests: a scratch folder, input files written with libtiff and libpng,
// and decoders that turn a page's stream back into rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/zampdf/pages/Image.h"

namespace zampdf::testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

std::vector<uint8_t> ReadFile(const std::string& path);
std::string ReadText(const std::string& path);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// A run of the built program through the shell: `before` runs first in the same shell (umask,
// ulimit, taskset), `arguments` are put after the program's name as they stand. A command of
// `before` that fails fails the test, and the program is not run.
struct Outcome {
    int exitCode = -1;  // -1 when a signal ended it
    int signal = 0;
    std::string out;
    std::string err;
};
Outcome RunTool(const std::string& arguments, const TempDir& dir, const std::string& before = "");
// A shell set-up that gives the program the first `count` CPUs this process may use (0: all of
// them, ""); fails the test, and gives a set-up that fails, when there are fewer.
std::string OnCpus(size_t count);
// A path quoted for the shell.
std::string Quote(const std::string& text);

// Read system calls of this process so far (/proc/self/io).
uint64_t ReadCalls();
// The names in a folder, sorted.
std::vector<std::string> FolderNames(const std::string& folder);

// zlib data inflated; empty with *ok false on an error.
std::vector<uint8_t> Inflate(const std::vector<uint8_t>& data, bool* ok);
// Group 4 data (one strip) decoded by libtiff into Bilevel rows (1 is white).
std::vector<uint8_t> DecodeG4(const std::vector<uint8_t>& data, uint32_t width, uint32_t height,
                              const std::string& scratch);

// Clears the pad bits beyond the width in each bilevel row, which are not image.
void ClearPadding(std::vector<uint8_t>* rows, uint32_t width);

// The page's stream; the page's rows decoded from it in the layout of its tags.
std::vector<uint8_t> StreamOf(PageSource& page, Status* status);
// Predicted data (ZAMPDF_TAG_PREDICTOR: TIFF's horizontal differencing, PNG row filters) is undone.
std::vector<uint8_t> DecodedRows(PageSource& page, const std::string& scratch, Status* status);
// Rows each led by a PNG filter-type byte, unfiltered.
std::vector<uint8_t> UndoPngFilters(const std::vector<uint8_t>& filtered, size_t rowBytes, int bitsPerPixel,
                                    Status* status);

struct TiffPagePlan {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bitsPerSample = 8;
    uint16_t samplesPerPixel = 1;
    uint16_t photometric = 1;
    uint16_t compression = 1;
    uint32_t rowsPerStrip = 0;  // 0: one strip
    uint16_t predictor = 1;
    uint16_t fillOrder = 1;
    uint16_t planarConfig = 1;
    uint32_t tileSize = 0;  // square tiles when not 0
    uint16_t extraSamples = 0;
    uint16_t orientation = 1;
    uint32_t group3Options = 0;
    uint32_t subfileType = 0;  // NewSubfileType (254): 1 a reduced-resolution copy
    float resolution = 0;
    uint16_t resolutionUnit = 2;
    std::vector<uint16_t> colourMap;  // red, green, blue planes
    std::vector<uint8_t> pixels;      // contiguous rows in the TIFF's layout (16-bit in machine order)
};

// False when libtiff refuses the plan.
bool WriteTiff(const std::string& path, const std::vector<TiffPagePlan>& pages);

struct PngPlan {
    uint32_t width = 0;
    uint32_t height = 0;
    int colourType = 0;
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<uint8_t> palette;       // RGB triples
    std::vector<uint8_t> paletteAlpha;  // tRNS of a palette image
    std::vector<uint16_t> transparent;  // tRNS colour of a gray or RGB image
    uint32_t pixelsPerMetre = 0;
    uint32_t pixelsPerMetreY = 0;     // 0: as pixelsPerMetre
    std::vector<uint8_t> iccProfile;  // an iCCP chunk when not empty
    std::vector<uint8_t> pixels;      // PNG rows (16-bit big-endian)
};

// A real sRGB or gray ICC profile (Ghostscript's); empty when it is missing.
std::vector<uint8_t> IccProfile(bool rgb);

bool WritePng(const std::string& path, const PngPlan& plan);

}  // namespace zampdf::testing
