// The tool's picture of a page: the page tags it gives the driver, the sample layouts of the PDF
// images the driver can write, and the small interfaces that carry bytes from an input file to
// the driver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Status.h"
#include "tools/zampdf/inputs/InputFile.h"
#include "zampdf.h"

namespace zampdf {

// Sample layouts of the images the driver writes. Bilevel rows are packed 8 pixels a byte, most
// significant bit first, 1 meaning white (the PDF's DeviceGray with one bit); Gray4 and Palette4
// pack two samples a byte, high nibble first. Every row starts on a byte.
enum class PixelKind { kBilevel, kGray4, kGray8, kPalette4, kPalette8, kRgb8 };

int BitsPerSample(PixelKind kind);
int SamplesPerPixel(PixelKind kind);
bool IsPalette(PixelKind kind);
size_t RowBytes(PixelKind kind, uint32_t width);
const char* PixelKindName(PixelKind kind);

// Page-tag values (TIFF numbering) for the driver: the driver's own names, and YCbCr, which only
// TIFF inputs carry.
enum : int32_t {
    kPhotometricMinIsWhite = ZAMPDF_PHOTOMETRIC_WHITE_IS_ZERO,
    kPhotometricMinIsBlack = ZAMPDF_PHOTOMETRIC_BLACK_IS_ZERO,
    kPhotometricRgb = ZAMPDF_PHOTOMETRIC_RGB,
    kPhotometricPalette = ZAMPDF_PHOTOMETRIC_PALETTE,
    kPhotometricYCbCr = 6,
    kCompressionG3 = ZAMPDF_COMPRESSION_CCITT_G3,
    kCompressionG4 = ZAMPDF_COMPRESSION_CCITT_G4,
    kCompressionLzw = ZAMPDF_COMPRESSION_LZW,
    kCompressionJpeg = ZAMPDF_COMPRESSION_JPEG,
    kCompressionFlate = ZAMPDF_COMPRESSION_FLATE,
    // The predictor tag: TIFF's horizontal differencing, and PNG's row filters (this interface's value).
    kPredictorNone = ZAMPDF_PREDICTOR_NONE,
    kPredictorHorizontal = ZAMPDF_PREDICTOR_HORIZONTAL,
    kPredictorPng = ZAMPDF_PREDICTOR_PNG
};

struct PageTags {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerSample = 1;
    int32_t samplesPerPixel = 1;
    int32_t photometric = kPhotometricMinIsWhite;
    int32_t compression = kCompressionG4;
    int32_t orientation = 1;       // TIFF and EXIF numbering (1 upright, 6 row 0 on the right)
    int32_t resolution = 0;        // dots per inch; 0 when the input gives none
    int32_t resolutionY = 0;       // vertical dots per inch when they differ (fax pages); else 0
    int32_t predictor = 1;         // of LZW and Flate data: kPredictorNone, kPredictorHorizontal or kPredictorPng
    std::vector<uint8_t> palette;  // RGB triples, 16 or 256 of them, when photometric is kPhotometricPalette
};

// The page's size in pixels: each side from 1 to 99,999,999, the most the eight-character fields
// of the image dictionary hold. Checked when the input is probed, before any of its data is read.
Status CheckPageSize(const PageTags& tags, const std::string& name);

// The page at its resolution: the page box and the content matrix, in points, must fit the
// 32-bit numbers the driver writes, and the image must be at least a point wide and high (the
// driver refuses a smaller one). A page larger than 200 inches on a side, the most common viewers
// show, gets a warning.
Status CheckPageGeometry(const PageTags& tags, const std::string& name, std::string* warning);

// The page tags of an image of the given kind encoded with the given compression.
PageTags TagsFor(PixelKind kind, uint32_t width, uint32_t height, int32_t compression);

// Where a page's compressed bytes go: the driver's page, or a buffer in tests.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual Status write(const uint8_t* data, size_t size) = 0;
};

class MemorySink : public ByteSink {
public:
    Status write(const uint8_t* data, size_t size) override {
        bytes.insert(bytes.end(), data, data + size);
        return Status::success();
    }
    std::vector<uint8_t> bytes;
};

// Decoded rows of an image, already in the layout of its PixelKind.
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual Status open() = 0;
    virtual Status readRow(uint8_t* row) = 0;  // RowBytes(kind, width) bytes
    virtual void close() {}
};

// A check fed with a page's bytes while they are written: for data whose check is a light pass
// over its bytes (a JPEG's markers), so that the data is read once.
class StreamCheck {
public:
    virtual ~StreamCheck() = default;
    // An input error, naming the page and what is wrong, as soon as it shows.
    virtual Status feed(const uint8_t* data, size_t size) = 0;
    // After the last bytes: an error unless the data is whole.
    virtual Status finish() = 0;
};

// One page to write: its tags and a way to stream its compressed image.
class PageSource {
public:
    virtual ~PageSource() = default;
    const PageTags& tags() const { return m_tags; }
    PageTags& tags() { return m_tags; }
    // Where the page comes from, for messages: "scan.tif page 3".
    const std::string& name() const { return m_name; }
    // How the page is carried, for messages: "JPEG passed through", "re-encoded to Flate".
    virtual std::string how() const = 0;
    // A full pass over the data for pages whose conversion can only be proved on every sample
    // (alpha, 16 bits); refuses what cannot be carried before anything is written.
    virtual Status check() { return Status::success(); }
    // A pass over data that is carried as it stands (JPEG, TIFF strips), proving that it is
    // whole before anything is written: a damaged stream would make a page viewers fail on.
    virtual Status verify() { return Status::success(); }
    // Whether verify() shares nothing with the reading of other pages (it opens the file itself
    // and keeps its buffers), so that it may run on another thread while pages are written.
    virtual bool verifiesOnAnyThread() const { return false; }
    // Whether stream() can check the data as it writes it, with what verify() would say, so that
    // verify() need not read it first. With checkWhileStreaming(true) stream() stops at damaged
    // data, and streamRefusal() tells that refusal from a failure to write.
    virtual bool checksWhileStreaming() const { return false; }
    virtual void checkWhileStreaming(bool) {}
    virtual const Status& streamRefusal() const {
        static const Status none;
        return none;
    }
    virtual Status stream(ByteSink& sink) = 0;

protected:
    PageSource(std::string name) : m_name(std::move(name)) {}
    PageTags m_tags;

private:
    std::string m_name;
};

using PageList = std::vector<std::unique_ptr<PageSource>>;

// Takes each page of an input as it is found, in page order, and owns it from then on.
using PageSink = std::function<void(std::unique_ptr<PageSource>)>;

// A page whose compressed bytes lie in memory (the demo's pages, tests).
class MemoryPage : public PageSource {
public:
    MemoryPage(std::string name, PageTags tags, std::vector<uint8_t> bytes, std::string how);
    std::string how() const override { return m_how; }
    Status stream(ByteSink& sink) override;

private:
    std::vector<uint8_t> m_bytes;
    std::string m_how;
};

// A page whose compressed bytes are a range of a file, copied as they stand in chunks.
class FileRangePage : public PageSource {
public:
    FileRangePage(std::string name, PageTags tags, std::string path, uint64_t offset, uint64_t length,
                  std::string how);
    // A range of a file that other pages read too: through its shared descriptor.
    FileRangePage(std::string name, PageTags tags, std::shared_ptr<InputFile> file, uint64_t offset, uint64_t length,
                  std::string how);
    ~FileRangePage() override;
    std::string how() const override { return m_how; }
    Status verify() override { return m_verify ? m_verify() : Status::success(); }
    bool verifiesOnAnyThread() const override { return m_anyThread; }
    bool checksWhileStreaming() const override { return static_cast<bool>(m_streamCheck); }
    void checkWhileStreaming(bool on) override { m_checkWhileStreaming = on && m_streamCheck; }
    const Status& streamRefusal() const override { return m_streamRefusal; }
    // A check stream() may run over the bytes instead of the verifier's pass of its own: the
    // two must refuse the same data with the same message.
    void setStreamCheck(std::function<std::unique_ptr<StreamCheck>()> make) { m_streamCheck = std::move(make); }
    Status stream(ByteSink& sink) override;
    // anyThread: the verifier shares nothing with the reading of other pages.
    void setVerifier(std::function<Status()> verify, bool anyThread) {
        m_verify = std::move(verify);
        m_anyThread = anyThread;
    }

private:
    void done();

    std::string m_path;
    std::shared_ptr<InputFile> m_file;  // or none: the path is opened for each copy
    bool m_done = false;                // copied once: the shared file need not stay open for it
    uint64_t m_offset;
    uint64_t m_length;
    std::string m_how;
    std::function<Status()> m_verify;
    bool m_anyThread = false;
    std::function<std::unique_ptr<StreamCheck>()> m_streamCheck;
    bool m_checkWhileStreaming = false;
    Status m_streamRefusal;
};

// A page decoded from its input and encoded again: bilevel to CCITT Group 4, the rest to Flate.
class EncodedPage : public PageSource {
public:
    EncodedPage(std::string name, PixelKind kind, uint32_t width, uint32_t height, std::unique_ptr<RowSource> rows,
                bool needsCheck, std::string origin);
    std::string how() const override;
    Status check() override;
    Status stream(ByteSink& sink) override;
    PixelKind kind() const { return m_kind; }

private:
    PixelKind m_kind;
    uint32_t m_width;
    uint32_t m_height;
    std::unique_ptr<RowSource> m_rows;
    bool m_needsCheck;
    std::string m_origin;
};

// The chunk in which file bytes and encoded bytes travel to the driver.
constexpr size_t kChunkSize = 256 * 1024;

// The most memory one page's decoding may hold at once: its row buffers, a TIFF strip or tile
// band, the whole image where the format only completes rows at the end (interlaced PNG). A
// reader works this out from the declared size when it probes the file and refuses the image
// above the bound, before any buffer of that size exists, so that a few bytes claiming a huge
// image cannot make the tool touch gigabytes.
constexpr uint64_t kMaxWorkingMemory = uint64_t(256) << 20;

// a * b, or the largest value where the product would not fit: sizes from headers multiply up.
inline uint64_t SaturatingProduct(uint64_t a, uint64_t b) {
    return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

// The rows an encoded page holds besides its reader's: the raw row it converts from, the
// converted row, and the chunk of rows gathered for Flate (at least a row) or the line the Group 4
// encoder inverts.
uint64_t EncodingMemory(PixelKind kind, uint32_t width, uint64_t inputRowBytes);

// Success, or an input error naming the file, its size in pixels, the memory it would need (and
// why, when it is more than rows) and the bound.
Status CheckWorkingMemory(const std::string& name, uint64_t width, uint64_t height, uint64_t bytes,
                          const std::string& why = std::string());

// "256 MiB", "4.5 GiB": a byte count for messages.
std::string MemorySize(uint64_t bytes);

}  // namespace zampdf
