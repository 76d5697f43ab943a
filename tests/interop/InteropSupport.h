// Helpers of the interoperability tests: running the real tools, reading what they print and
// render, and pictures to compare against. Under CI=true a missing tool fails the test; elsewhere
// the test is skipped.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "testkit/ToolCheck.h"
#include "zampdf.h"

namespace interop {

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// The tools that are missing, and whether the tests run under CI (REQUIRE_TOOLS).
using toolcheck::MissingTools;
using toolcheck::OnCi;

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs a shell command line; Quote makes one argument safe in it.
RunResult RunCommand(const std::string& command);
std::string Quote(const std::string& argument);
// The zampdf program of this build.
std::string Zampdf();

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// 8-bit pixels, gray (1 channel) or RGB (3).
struct Raster {
    int width = 0;
    int height = 0;
    int channels = 1;
    std::vector<uint8_t> pixels;
    uint8_t* at(int x, int y) { return pixels.data() + (static_cast<size_t>(y) * width + x) * channels; }
    const uint8_t* at(int x, int y) const {
        return pixels.data() + (static_cast<size_t>(y) * width + x) * channels;
    }
};

// P4, P5 and P6 with maxval 255; an empty raster on anything else.
Raster ReadPnm(const std::string& path);
// P5, P6, or P4 when bilevel is set (0 is black, anything else white).
void WritePnm(const std::string& path, const Raster& raster, bool bilevel = false);
Raster ToRgb(const Raster& raster);
// The picture as a viewer shows it for a TIFF/EXIF orientation.
Raster Oriented(const Raster& stored, int orientation);

// A test picture with edges, gradients and flat areas.
Raster Pattern(int width, int height, int channels, int salt);

// A P5 or P6 picture of 16-bit samples (most significant byte first) whose low bytes differ
// from their high bytes, so that a swapped or truncated sample shows.
void WriteDeepPnm(const std::string& path, int width, int height, int channels);

struct Difference {
    bool sameSize = false;
    int largest = 0;
    double mean = 0;
};
Difference Compare(const Raster& a, const Raster& b);

// qpdf --check exits 0 and finds nothing: no warning, no syntax or stream encoding error.
bool QpdfAccepts(const std::string& pdf, std::string* report);

// pypdf (strict) and pikepdf open the file without a warning, find the pages, and read its
// /CreationDate as the same date.
bool PythonReadersAccept(const std::string& pdf, int pages, std::string* report);

struct ListedImage {
    int page = 0;
    int width = 0;
    int height = 0;
    std::string colour;
    int components = 0;
    int bits = 0;
    std::string encoding;
    // The image's object number (0 for an inline image) and its resolution where drawn; 0 when
    // not listed.
    int object = 0;
    int xPpi = 0;
    int yPpi = 0;
    std::string type = std::string();  // image, mask, smask or stencil
};
std::vector<ListedImage> PdfImagesList(const std::string& pdf);

// A page as the driver delivers it through the exports.
struct DeliveredPage {
    int32_t result = 0;                // the page open's
    std::map<int32_t, int32_t> tags;   // each tag asked for: its first value, -1 when the page lacks it
    std::vector<int32_t> dotRange;     // the values of DotRange (336), when the page has it
    std::string data;
    int32_t readError = 0;             // ZamPdfError after the read that ended the data
    std::string errorText;             // the document's error text after a refused page open
    int32_t dataSize = -2;             // ZAMPDF_TAG_DATA_SIZE, -2 when the page lacks it
};

// A read page's ZAMPDF_TAG_DATA_SIZE, -2 when it has none.
int32_t PageDataSize(ZamPdfPage* page);
// The test fails unless the page had a data size tag and, where it told a count (not -1), the
// reads that ended with readError delivered that many bytes and ended with ZAMPDF_ERR_NO_DATA.
void ExpectToldSizeDelivered(const std::string& where, int32_t dataSize, int32_t readError, size_t delivered);

// Pages 1 to lastPage (0: every page) of the file opened for reading in the image mode, each
// page's bytes read in pieces of 1 to maxPiece bytes whose sizes a sequence of the seed gives.
// *openResult is the document open's result; no page is read when it fails. Every page opened
// has a data size tag, and where it is not -1 the reads deliver exactly that many bytes and end
// with ZAMPDF_ERR_NO_DATA (a test failure otherwise).
std::vector<DeliveredPage> ReadThroughDriver(const std::string& pdf, int32_t mode, const std::vector<int32_t>& tagIds,
                                             uint32_t seed, int32_t maxPiece, int32_t* openResult,
                                             int32_t lastPage = 0);

struct PageSize {
    double width = 0;
    double height = 0;
};
std::vector<PageSize> PdfInfoPageSizes(const std::string& pdf);

enum class Renderer { kPoppler, kMuPdf };
const char* RendererName(Renderer renderer);
// One page rendered without anti-aliasing, as RGB, with one pixel for each 1/dpi inch. Poppler
// interpolates images drawn at less than four times their size, so its page is drawn at four
// times the resolution and the middle of each 4 x 4 block gives one pixel; *unevenBlocks counts
// the blocks that are not uniform (Poppler still blends the edges of turned images).
Raster Render(const std::string& pdf, int page, int dpi, Renderer renderer, const std::string& scratch,
              int* unevenBlocks);

}  // namespace interop
