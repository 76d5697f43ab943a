// `zampdf extract`: each page's image as the driver delivers it, in a standard container and
// without decoding: JPEG data as a .jpg file, Flate data with PNG row filters as a .png file,
// JPEG 2000 data as the .jp2, .jpx or .j2k it is, JBIG2 data as a standalone .jb2 file (the file
// header before the delivered segments), everything else as a one-strip TIFF whose strip is the
// delivered data. A stack of images becomes a TIFF of one strip per image, cut where the driver
// says each image's bytes end (JPEG ones as TIFF's JPEG strips). Memory stays the same whatever
// the image's size: the data goes to the file as it comes.
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tools/zampdf/cli/CommandTable.h"
#include "tools/zampdf/cli/Messages.h"
#include "tools/zampdf/cli/PasswordOptions.h"
#include "tools/zampdf/cli/PageRanges.h"
#include "tools/zampdf/driver/Orientation.h"
#include "tools/zampdf/driver/PdfInput.h"
#include "tools/zampdf/driver/TagNames.h"
#include "tools/zampdf/inputs/Jpeg.h"
#include "tools/zampdf/output/BufferedFile.h"
#include "tools/zampdf/output/Jbig2File.h"
#include "tools/zampdf/output/PngWriter.h"
#include "tools/zampdf/output/TiffWriter.h"

namespace zampdf {
namespace {

enum class Container { kJpeg, kPng, kTiff, kJpx, kJbig2 };

Container ContainerOf(const PageDescription& page) {
    if (page.compression == ZAMPDF_COMPRESSION_JPEG) return Container::kJpeg;
    if (page.compression == ZAMPDF_COMPRESSION_JPX) return Container::kJpx;
    if (page.compression == ZAMPDF_COMPRESSION_JBIG2) return Container::kJbig2;
    if (page.compression == ZAMPDF_COMPRESSION_FLATE && page.predictor == ZAMPDF_PREDICTOR_PNG) return Container::kPng;
    return Container::kTiff;
}

// The bytes a JPEG 2000 suffix is chosen from: the JP2 signature box and the file type box's
// brand.
constexpr size_t kJpxHead = 24;

// JPEG 2000 data is a file of the JP2 family (its signature box first; "jpx " the brand of the
// extended format) or a bare codestream (SOC and SIZ markers first).
const char* JpxSuffix(const uint8_t* head, size_t size) {
    static const uint8_t kSignature[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    if (size >= 12 && std::memcmp(head, kSignature, 12) == 0)
        return size >= 24 && std::memcmp(head + 16, "ftypjpx ", 8) == 0 ? "jpx" : "jp2";
    if (size >= 2 && head[0] == 0xFF && head[1] == 0x4F) return "j2k";
    return "jp2";
}

const char* Suffix(Container container) {
    switch (container) {
    case Container::kJpeg: return "jpg";
    case Container::kPng: return "png";
    case Container::kJpx: return "jp2";
    case Container::kJbig2: return "jb2";
    default: return "tif";
    }
}


// TIFF's compression for the driver's: its own numbers, Flate as TIFF's Deflate.
uint16_t TiffCompression(int32_t compression) {
    return compression == ZAMPDF_COMPRESSION_FLATE ? COMPRESSION_ADOBE_DEFLATE : static_cast<uint16_t>(compression);
}

// The tags of the page's TIFF: its own, an upright page at 72 dpi when it gives no orientation
// or resolution, black-is-zero when it gives no photometric interpretation.
TiffImage TiffImageOf(const PageDescription& page) {
    TiffImage image;
    image.width = static_cast<uint32_t>(page.width);
    image.height = static_cast<uint32_t>(page.height);
    image.bitsPerSample = static_cast<uint16_t>(page.bitsPerSample);
    image.samplesPerPixel = static_cast<uint16_t>(page.samplesPerPixel > 0 ? page.samplesPerPixel : 1);
    image.compression = TiffCompression(page.compression);
    image.photometric =
        static_cast<uint16_t>(page.photometric < 0 ? ZAMPDF_PHOTOMETRIC_BLACK_IS_ZERO : page.photometric);
    image.orientation = static_cast<uint16_t>(TiffOrientation(page.orientation));
    image.resolution = static_cast<uint32_t>(page.resolution > 0 ? page.resolution : 72);
    if (page.verticalResolution > 0) image.yResolution = static_cast<uint32_t>(page.verticalResolution);
    // The driver delivers 16-bit samples as PDF stores them, most significant byte first: the
    // file says so in its header.
    image.bigEndian = page.bitsPerSample == 16;
    if (page.photometric == ZAMPDF_PHOTOMETRIC_SEPARATED) image.inkSet = INKSET_CMYK;
    if (page.t4Options > 0 && page.compression == ZAMPDF_COMPRESSION_CCITT_G3)
        image.t4Options = static_cast<uint32_t>(page.t4Options);
    const bool predicted = page.compression == ZAMPDF_COMPRESSION_LZW || page.compression == ZAMPDF_COMPRESSION_FLATE;
    if (predicted && page.predictor == ZAMPDF_PREDICTOR_HORIZONTAL) image.predictor = PREDICTOR_HORIZONTAL;
    if (!page.colorMap.empty() && page.photometric == ZAMPDF_PHOTOMETRIC_PALETTE) {
        // A TIFF colour map has 2^bits entries a plane; the driver's holds 16 or 256, its last
        // colour repeated up to the end.
        const size_t entries = page.colorMap.size() / 3;
        const size_t size = size_t(1) << image.bitsPerSample;
        for (size_t plane = 0; plane < 3; ++plane)
            for (size_t i = 0; i < size; ++i)
                image.colorMap.push_back(page.colorMap[plane * entries + (i < entries ? i : entries - 1)]);
    }
    return image;
}

// libtiff's bytes into the extracted file: the header, the strip where the driver delivered it
// in the file's buffer, the directory on the word boundary after it, and the directory's offset
// in the header.
class TiffFileDestination : public TiffDestination {
public:
    explicit TiffFileDestination(BufferedFile& file) : m_file(file) {}
    Status writeAt(uint64_t offset, const uint8_t* data, size_t size) override {
        if (offset < m_file.written()) return m_file.writeAt(offset, data, size);
        static const uint8_t kZero = 0;
        for (Status status; m_file.written() < offset;) {
            status = m_file.write(&kZero, 1);
            if (!status.ok()) return status;
        }
        return m_file.write(data, size);
    }

private:
    BufferedFile& m_file;
};

PngImage PngImageOf(const PageDescription& page) {
    PngImage image;
    image.width = static_cast<uint32_t>(page.width);
    image.height = static_cast<uint32_t>(page.height);
    image.bitDepth = static_cast<uint8_t>(page.bitsPerSample);
    const bool palette = page.photometric == ZAMPDF_PHOTOMETRIC_PALETTE && !page.colorMap.empty();
    image.colourType = palette ? 3 : page.samplesPerPixel == 3 ? 2 : 0;
    if (palette) {
        // PLTE holds at most 2^bits colours, one byte a component.
        const size_t entries = page.colorMap.size() / 3;
        const size_t used = entries < (1u << page.bitsPerSample) ? entries : (1u << page.bitsPerSample);
        for (size_t i = 0; i < used; ++i)
            for (size_t plane = 0; plane < 3; ++plane)
                image.palette.push_back(static_cast<uint8_t>(page.colorMap[plane * entries + i] >> 8));
    }
    return image;
}

// A stack's images as the strips of one TIFF, in the order the driver delivers them: rows and
// bytes of each. Empty: the page's data is one strip (or another container).
struct StripPlan {
    struct Part {
        int32_t rows;
        int64_t bytes;
    };
    std::vector<Part> parts;
    uint32_t rowsPerStrip = 0;
    bool jpeg = false;  // the strips are JPEG streams (TIFF compression 7)
};

std::string StackLead(int32_t number, size_t images) {
    return "page " + std::to_string(number) + " stacks " + std::to_string(images) + " images";
}

// A TIFF's strips all have RowsPerStrip rows but the last, which may have fewer; each strip is a
// stacked image's codec data as it stands. Uncompressed rows whose images give each exactly
// their rows' bytes join into one strip whatever their heights. Counts the driver cannot tell
// are those of the rows for uncompressed data; codec data without them cannot be cut.
Status PlanStrips(const PageDescription& page, int32_t number, StripPlan* plan) {
    *plan = StripPlan();
    const std::vector<int32_t>& pairs = page.stackedParts;
    if (pairs.size() < 4) return Status::success();
    std::vector<StripPlan::Part> parts;
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) parts.push_back({pairs[i], pairs[i + 1]});
    // An upside-down page delivers its images last first.
    if (page.orientation == 3 || page.orientation == 7) std::reverse(parts.begin(), parts.end());
    const std::string lead = StackLead(number, parts.size());
    const char* name = CompressionName(page.compression) ? CompressionName(page.compression) : "compressed";
    if (page.compression == ZAMPDF_COMPRESSION_JPX || page.compression == ZAMPDF_COMPRESSION_JBIG2)
        return Status::inputError(lead + " of " + name + " data, which no one file holds; use --mode image");
    if (page.compression == ZAMPDF_COMPRESSION_FLATE && page.predictor == ZAMPDF_PREDICTOR_PNG)
        return Status::inputError(lead + " of flate data with PNG row filters, which TIFF cannot tell and a PNG "
                                         "file holds only as one stream; use --mode image");
    const bool uncompressed = page.compression == ZAMPDF_COMPRESSION_NONE;
    const int64_t rowBytes =
        (int64_t(page.width) * page.bitsPerSample * (page.samplesPerPixel > 0 ? page.samplesPerPixel : 1) + 7) / 8;
    bool exactRows = uncompressed;
    for (StripPlan::Part& part : parts) {
        if (part.bytes < 0 && !uncompressed)
            return Status::inputError(lead + " of " + name + " data behind filters the driver removes, whose sizes "
                                             "only decoding can tell; use --mode image");
        if (part.bytes < 0) part.bytes = part.rows * rowBytes;
        if (part.bytes != part.rows * rowBytes) exactRows = false;
        if (part.bytes == 0 || part.rows <= 0)
            return Status::inputError(lead + ", one of them without rows or bytes; use --mode image");
    }
    bool oneHeight = true;
    for (size_t i = 1; i < parts.size(); ++i)
        if (parts[i].rows > parts[0].rows || (i + 1 < parts.size() && parts[i].rows != parts[0].rows)) oneHeight = false;
    if (!oneHeight) {
        if (exactRows) return Status::success();
        std::string rows;
        for (size_t i = 0; i < parts.size(); ++i) rows += (i ? i + 1 == parts.size() ? " and " : ", " : "") + std::to_string(parts[i].rows);
        return Status::inputError(lead + " of " + rows + " rows, which the strips of a TIFF (all of one height but "
                                                          "the last) cannot hold; use --mode image");
    }
    plan->parts = parts;
    plan->rowsPerStrip = static_cast<uint32_t>(parts[0].rows);
    plan->jpeg = page.compression == ZAMPDF_COMPRESSION_JPEG;
    return Status::success();
}

// The markers before a JPEG strip's first scan, which a TIFF's JPEG strips must agree on, are
// looked for in this many bytes of each.
constexpr size_t kJpegHeadLimit = size_t(1) << 20;

// Three components coded as they are rather than as YCbCr: Adobe's transform 0, or no Adobe
// marker and the components named R, G and B.
bool CodedAsRgb(const JpegInfo& info) {
    return info.adobeTransform == 0 ||
           (!info.adobe && info.componentIds[0] == 'R' && info.componentIds[1] == 'G' && info.componentIds[2] == 'B');
}

// Whether a stacked image's JPEG stream can be strip `index` of a TIFF whose strips are JPEG
// streams (TIFF compression 7, each strip a whole interchange stream): Huffman-coded 8-bit
// sequential data, gray or three components coded as YCbCr (whose chroma is not subsampled
// apart from the luma's factors TIFF can name) or as RGB, its frame the strip's size, every
// strip coded as the first, and strips but the last a whole number of MCU rows.
Status CheckJpegStrip(const uint8_t* head, size_t size, const StripPlan& plan, size_t index, uint32_t width,
                      int32_t number, JpegInfo* first) {
    const std::string lead = StackLead(number, plan.parts.size()) + " of JPEG data";
    const std::string which = "image " + std::to_string(index + 1);
    MemoryReader reader(head, size);
    JpegInfo info;
    Status status = ParseJpegHeader(reader, &info);
    if (!status.ok())
        return Status::inputError(lead + ": " + which + " " + status.message() +
                                  (size == kJpegHeadLimit ? " in its first MiB" : "") + "; use --mode image");
    const std::string refused = "; a TIFF's JPEG strips cannot hold them; use --mode image";
    if ((info.frameMarker != 0xC0 && info.frameMarker != 0xC1) || info.precision != 8)
        return Status::inputError(lead + ": " + which + " is not 8-bit sequential Huffman-coded JPEG" + refused);
    if (info.components != 1 && info.components != 3)
        return Status::inputError(lead + ": " + which + " has " + std::to_string(info.components) +
                                  " components (CMYK JPEG data keeps its inks in Adobe's inverted form)" + refused);
    if (info.width != width || info.height != static_cast<uint32_t>(plan.parts[index].rows))
        return Status::inputError(lead + ": " + which + "'s frame is " + std::to_string(info.width) + " x " +
                                  std::to_string(info.height) + ", not the image's size" + refused);
    if (index == 0) {
        *first = info;
        const bool ycbcr = info.components == 3 && !CodedAsRgb(info);
        const int h = info.samplingFactors[0] >> 4, v = info.samplingFactors[0] & 15;
        bool named = true;
        for (int c = 1; c < info.components; ++c) named = named && info.samplingFactors[c] == 0x11;
        if (ycbcr) named = named && (h == 1 || h == 2 || h == 4) && (v == 1 || v == 2 || v == 4) && v <= h;
        else named = named && info.samplingFactors[0] == 0x11;
        if (!named)
            return Status::inputError(lead + ": sampling factors TIFF's YCbCrSubsampling cannot name" + refused);
        if (plan.parts.size() > 1 && plan.rowsPerStrip % (8u * static_cast<uint32_t>(v)) != 0)
            return Status::inputError(lead + " of " + std::to_string(plan.rowsPerStrip) + " rows each, not a whole number "
                                      "of " + std::to_string(8 * v) + "-row MCU rows" + refused);
        return Status::success();
    }
    bool same = info.components == first->components && info.adobe == first->adobe &&
                info.adobeTransform == first->adobeTransform;
    for (int c = 0; c < info.components && c < 4; ++c)
        same = same && info.samplingFactors[c] == first->samplingFactors[c] && info.componentIds[c] == first->componentIds[c];
    if (!same) return Status::inputError(lead + ": " + which + " is coded unlike image 1" + refused);
    return Status::success();
}

// The TIFF tags of JPEG strips coded as the first one is: gray as the page tells it, RGB, or
// YCbCr with its subsampling.
void SetJpegStripTags(const JpegInfo& first, TiffImage* image) {
    image->compression = COMPRESSION_JPEG;
    if (first.components != 3) return;
    const bool rgb = CodedAsRgb(first);
    image->photometric = rgb ? PHOTOMETRIC_RGB : PHOTOMETRIC_YCBCR;
    if (!rgb) {
        image->ycbcrSubsampling[0] = static_cast<uint16_t>(first.samplingFactors[0] >> 4);
        image->ycbcrSubsampling[1] = static_cast<uint16_t>(first.samplingFactors[0] & 15);
    }
}

struct Totals {
    int images = 0;
    uint64_t bytes = 0;
    int imageless = 0;  // pages skipped because they draw no image
};

// The output buffer's size (a Group 4 or JPEG page of a scan mostly fits), and the least room a
// read of the driver is given.
constexpr size_t kFileBufferSize = size_t(1) << 18;
constexpr size_t kLeastRead = size_t(1) << 16;
// The largest offset of a classic TIFF's directory, which its 32-bit offsets must reach.
constexpr uint64_t kLargestTiffOffset = 0xFFFFFFF0u;

// Why the stacked open of a page failed where the driver gives no reason in words: a page whose
// first image opens alone but that draws more than one draws images of different kinds, which
// no stack can join.
Status StackFailure(PdfInput& input, int32_t number, const Status& failure) {
    if (!failure.isDriverError() || failure.driverCode() != ZAMPDF_ERR_FORMAT || input.errorText() != "") return failure;
    PageDescription first;
    Status status = input.useImageMode(ImageMode::kFirst);
    if (status.ok()) status = input.openPage(number, &first);
    input.closePage();
    const Status back = input.useImageMode(ImageMode::kStack);
    if (!back.ok()) return back;
    if (!status.ok() || first.drawnImages < 2) return failure;
    return Status::inputError("page " + std::to_string(number) + " draws images of different kinds; use --mode image");
}

Status ExtractPage(PdfInput& input, ImageMode mode, int32_t number, const std::string& root, bool force,
                   FileBuffer& buffer, Totals* totals) {
    PageDescription page;
    Status status = input.openPage(number, &page);
    if (!status.ok()) return mode == ImageMode::kStack ? StackFailure(input, number, status) : status;
    // A page that draws no image has nothing to extract: told, and not a failure.
    if (page.drawnImages == 0) {
        Message("page " + std::to_string(number) + ": no image, skipped");
        ++totals->imageless;
        return Status::success();
    }
    // The driver delivers stacked images one after the other and tells where each one's bytes
    // end: a strip each.
    StripPlan plan;
    if (mode == ImageMode::kStack) status = PlanStrips(page, number, &plan);
    if (!status.ok()) {
        input.closePage();
        return status;
    }
    const Container container = plan.parts.empty() ? ContainerOf(page) : Container::kTiff;
    // The first JPEG strip's markers give the file's tags: read before the file is named.
    std::vector<uint8_t> jpegHead;
    JpegInfo firstJpeg;
    if (plan.jpeg) {
        jpegHead.resize(static_cast<size_t>(std::min<int64_t>(plan.parts[0].bytes, int64_t(kJpegHeadLimit))));
        size_t held = 0;
        for (bool done = false; status.ok() && !done && held < jpegHead.size();) {
            int32_t got = 0;
            status = input.read(jpegHead.data() + held, static_cast<int32_t>(jpegHead.size() - held), &got, &done);
            held += static_cast<size_t>(got);
        }
        jpegHead.resize(held);
        if (status.ok())
            status = CheckJpegStrip(jpegHead.data(), jpegHead.size(), plan, 0, static_cast<uint32_t>(page.width), number,
                                    &firstJpeg);
    }
    // A JPEG 2000 file's kind is told by its first bytes, read before the file is named.
    uint8_t jpxHead[kJpxHead];
    size_t jpxHeadSize = 0;
    for (bool done = false; status.ok() && !done && container == Container::kJpx && jpxHeadSize < kJpxHead;) {
        int32_t got = 0;
        status = input.read(jpxHead + jpxHeadSize, static_cast<int32_t>(kJpxHead - jpxHeadSize), &got, &done);
        jpxHeadSize += static_cast<size_t>(got);
    }
    if (!status.ok()) {
        input.closePage();
        return status;
    }
    if (page.photometric == ZAMPDF_PHOTOMETRIC_SEPARATED && page.samplesPerPixel == 1) {
        input.closePage();
        return Status::inputError("page " + std::to_string(number) +
                                  ": a palette of CMYK colours, which a TIFF file cannot hold");
    }
    // TIFF readers take a separated image's samples as ink amounts and ignore DotRange: samples
    // an inverting /Decode means otherwise would come out as their negative.
    if (page.photometric == ZAMPDF_PHOTOMETRIC_SEPARATED && page.dotRange && container == Container::kTiff) {
        input.closePage();
        return Status::inputError("page " + std::to_string(number) +
                                  ": CMYK samples inverted by the image's /Decode, which TIFF readers would not undo");
    }
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "-%03d.%s", number,
                  container == Container::kJpx ? JpxSuffix(jpxHead, jpxHeadSize) : Suffix(container));
    const std::string path = root + suffix;
    BufferedFile file(buffer);
    status = file.create(path, force);
    if (!status.ok()) return status;
    TiffFileDestination destination(file);
    TiffWriter tiff(destination);
    if (container == Container::kTiff) {
        TiffImage image = TiffImageOf(page);
        image.rowsPerStrip = plan.rowsPerStrip;
        if (plan.jpeg) SetJpegStripTags(firstJpeg, &image);
        status = tiff.open(image, path);
        if (status.ok() && !jpegHead.empty()) status = tiff.appendStrip(jpegHead.data(), jpegHead.size());
    } else if (container == Container::kPng) {
        status = WritePngHead(file, PngImageOf(page));
    } else if (container == Container::kJbig2) {
        status = file.write(kJbig2FileHeader, sizeof kJbig2FileHeader);
    } else if (container == Container::kJpx && jpxHeadSize) {
        status = file.write(jpxHead, jpxHeadSize);
    }
    // The driver delivers straight into the file's buffer; a PNG chunk's head and check value
    // go around the data there, and libtiff takes a strip's piece where it stands.
    const size_t head = container == Container::kPng ? kPngChunkHead : 0;
    const size_t frame = container == Container::kPng ? kPngChunkFrame : 0;
    uint64_t data = jpxHeadSize + jpegHead.size();
    // The strip being written, and its bytes so far; a later JPEG strip's first bytes, kept
    // until its markers can be checked.
    size_t strip = 0;
    int64_t inStrip = static_cast<int64_t>(jpegHead.size());
    std::vector<uint8_t> stripHead;
    for (bool done = false; status.ok() && !done;) {
        if (!plan.parts.empty() && strip + 1 < plan.parts.size() && inStrip == plan.parts[strip].bytes) {
            tiff.nextStrip();
            ++strip;
            inStrip = 0;
            stripHead.clear();
        }
        uint8_t* at = nullptr;
        size_t room = 0;
        status = file.room(kLeastRead + frame, &at, &room);
        if (!status.ok()) break;
        size_t ask = room - frame < size_t(INT32_MAX) ? room - frame : size_t(INT32_MAX);
        // A read stays within one strip; what comes after the last is found out by asking.
        if (!plan.parts.empty() && inStrip < plan.parts[strip].bytes)
            ask = std::min<uint64_t>(ask, static_cast<uint64_t>(plan.parts[strip].bytes - inStrip));
        int32_t got = 0;
        status = input.read(at + head, static_cast<int32_t>(ask), &got, &done);
        if (!status.ok() || got == 0) continue;
        data += static_cast<uint64_t>(got);
        if (!plan.parts.empty()) {
            if (inStrip + got > plan.parts[strip].bytes) {
                status = Status::inputError("page " + std::to_string(number) + " delivered more bytes than its " +
                                            std::to_string(plan.parts.size()) + " images' counts");
                break;
            }
            inStrip += got;
            const size_t wanted = static_cast<size_t>(std::min<int64_t>(plan.parts[strip].bytes, int64_t(kJpegHeadLimit)));
            if (plan.jpeg && strip > 0 && stripHead.size() < wanted) {
                stripHead.insert(stripHead.end(), at + head, at + head + std::min<size_t>(static_cast<size_t>(got), wanted - stripHead.size()));
                if (stripHead.size() == wanted)
                    status = CheckJpegStrip(stripHead.data(), stripHead.size(), plan, strip,
                                            static_cast<uint32_t>(page.width), number, &firstJpeg);
                if (!status.ok()) break;
            }
        }
        if (container == Container::kPng) {
            FramePngChunk(at, "IDAT", static_cast<uint32_t>(got));
            file.commit(static_cast<size_t>(got) + frame);
        } else if (container == Container::kTiff) {
            // The directory goes after the strip, on a word boundary.
            if (((file.written() + static_cast<uint64_t>(got) + 1) & ~uint64_t(1)) > kLargestTiffOffset)
                status = Status::inputError(path + ": beyond the 4 GiB of a TIFF file");
            else
                status = tiff.appendStrip(at, static_cast<size_t>(got));
        } else {
            file.commit(static_cast<size_t>(got));
        }
    }
    if (status.ok() && !plan.parts.empty() && (strip + 1 != plan.parts.size() || inStrip != plan.parts[strip].bytes)) {
        int64_t expected = 0;
        for (const StripPlan::Part& part : plan.parts) expected += part.bytes;
        status = Status::inputError("page " + std::to_string(number) + " delivered " + std::to_string(data) +
                                    " bytes, not the " + std::to_string(expected) + " its " +
                                    std::to_string(plan.parts.size()) + " images' counts give");
    }
    if (status.ok() && container == Container::kTiff) status = tiff.finish();
    if (status.ok() && container == Container::kPng) status = WritePngEnd(file);
    if (status.ok()) status = file.close();
    input.closePage();
    if (!status.ok()) {
        file.remove();
        return status;
    }
    ++totals->images;
    totals->bytes += data;
    return Status::success();
}

bool CheckMode(const std::string& value, std::string* error) {
    ImageMode mode;
    if (ParseImageMode(value, &mode)) return true;
    *error = "is first, stack or image";
    return false;
}

int RunExtract(const Arguments& arguments) {
    const std::string file = arguments.operands()[0];
    std::string root = arguments.operands().size() > 1 ? arguments.operands()[1] : file;
    if (arguments.operands().size() == 1 && root.size() > 4 && root.compare(root.size() - 4, 4, ".pdf") == 0) {
        root.resize(root.size() - 4);
    }
    ImageMode mode = ImageMode::kFirst;
    ParseImageMode(arguments.value("--mode", "first"), &mode);
    if (root == "-") {
        Message("extract writes a file for each page and not to standard output: ROOT - names no files");
        return kExitUsage;
    }
    // A folder the files cannot go into fails every page the same way: told once, before any
    // page is read.
    const size_t slash = root.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : root.substr(0, slash);
    struct stat st {};
    std::string why;
    if (stat(folder.c_str(), &st) != 0) why = std::strerror(errno);
    else if (!S_ISDIR(st.st_mode)) why = "not a folder";
    else if (access(folder.c_str(), W_OK | X_OK) != 0) why = std::strerror(errno);
    if (!why.empty()) {
        Message("cannot create files in the folder " + folder + ": " + why);
        return kExitUsage;
    }
    std::string password;
    Status status = PasswordOf(arguments, &password);
    if (!status.ok()) return Report(status);
    DriverLibrary driver;
    status = driver.load();
    if (!status.ok()) return Report(status);
    PdfInput input(driver);
    input.setRecovery(!arguments.has("--strict"));
    input.setPassword(password);
    ForgetText(&password);
    status = input.open(file, mode);
    if (!status.ok()) return Report(status);
    std::vector<int32_t> pages;
    const int32_t count = input.pageCount();
    if (arguments.has("--pages")) {
        // The lists of the edit commands: "1-3,7,9-z", each page once.
        status = ParsePageList(arguments.value("--pages"), count, &pages);
        if (!status.ok()) {
            Message(file + ": --pages " + arguments.value("--pages") + ": " + status.message());
            return kExitUsage;
        }
    } else {
        for (int32_t p = 1; p <= count; ++p) pages.push_back(p);
    }
    const bool progress = !arguments.quiet() && isatty(2) && pages.size() > 1;
    Totals totals;
    FileBuffer buffer(kFileBufferSize);
    int failures = 0;
    int exitCode = kExitOk;
    for (size_t i = 0; i < pages.size(); ++i) {
        if (progress) std::fprintf(stderr, "\rzampdf: page %zu of %zu", i + 1, pages.size());
        status = ExtractPage(input, mode, pages[i], root, arguments.has("--force"), buffer, &totals);
        if (!status.ok()) {
            if (progress) std::fprintf(stderr, "\n");
            Report(status);
            ++failures;
            exitCode = status.isDriverError() ? kExitDriver : kExitUsage;
        }
    }
    if (progress) std::fprintf(stderr, "\n");
    if (!arguments.quiet()) {
        Message("extracted " + std::to_string(totals.images) + " image" + (totals.images == 1 ? "" : "s") + " (" +
                std::to_string(totals.bytes) + " bytes) to " + root + "-NNN" +
                (failures ? ", " + std::to_string(failures) + " page" + (failures == 1 ? "" : "s") + " failed" : "") +
                (totals.imageless ? ", " + std::to_string(totals.imageless) + " page" + (totals.imageless == 1 ? "" : "s") +
                                        " without an image"
                                  : ""));
    }
    return exitCode;
}

}  // namespace

const Command& ExtractCommand() {
    static const Command command = {
        "extract",
        "FILE.pdf [ROOT] [options]",
        "each page's image as the driver delivers it, in a JPEG, PNG or TIFF file",
        "Writes the image of each page as the driver delivers it, without decoding it:\n"
        "JPEG data as ROOT-NNN.jpg unchanged, Flate data with PNG row filters as\n"
        "ROOT-NNN.png, JPEG 2000 data unchanged as ROOT-NNN.jp2 (.jpx, .j2k), JBIG2\n"
        "data as the standalone file ROOT-NNN.jb2, CCITT, LZW, Flate and uncompressed\n"
        "data (RunLength, ASCIIHex and ASCII85 removed by the driver) as the single\n"
        "strip of ROOT-NNN.tif, its tags from the page's (16-bit samples in a big-endian\n"
        "TIFF, CMYK as separated). A stack is a TIFF of one strip per image (JPEG data as\n"
        "TIFF's JPEG strips); a stack no TIFF's strips can hold, or of images of different\n"
        "kinds, is refused: use --mode image. NNN is the page number; ROOT is FILE\n"
        "without .pdf unless given. An existing file is not replaced without --force.\n",
        {
            {"--pages", nullptr, "LIST", "only these pages, in this order: numbers and ranges as for delete,\n"
                                        "\"1-3,7,9-z\""},
            {"--mode", nullptr, "MODE", "first (the first image of a page, the default), stack (a page's\n"
                                        "images as one) or image (every image a page)", CheckMode},
            {"--force", "-f", nullptr, "replace files that exist"},
            {"--strict", nullptr, nullptr, "no recovery: a file whose table or trailer cannot be read is refused"},
            PasswordOption(),
            PasswordFileOption(),
        },
        1,
        2,
        RunExtract,
    };
    return command;
}

}  // namespace zampdf
