// zampdf info FILE [--json]: what the driver reads of an existing PDF file.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tools/zampdf/cli/CommandTable.h"
#include "tools/zampdf/cli/Messages.h"
#include "tools/zampdf/cli/PasswordOptions.h"
#include "tools/zampdf/cli/PageRanges.h"
#include "tools/zampdf/driver/Driver.h"
#include "tools/zampdf/driver/PdfInput.h"
#include "tools/zampdf/driver/Orientation.h"
#include "tools/zampdf/driver/PdfText.h"
#include "tools/zampdf/driver/TagNames.h"
#include "tools/zampdf/driver/UrlFile.h"
#include "tools/zampdf/output/Sha256.h"

namespace zampdf {
namespace {

// Collects what the driver reports of one PDF into a FileInfo, then prints that struct as text or
// as one JSON object. RunInfo takes the size and header version from the file's first kilobyte,
// ReadInfo opens the document and copies its tags, and ReadImages visits the pages when images are
// wanted. The order matters: the document's own pages are counted and listed before ReadImages
// sets the image mode, which can change what a page number means. The printers use only the copies
// in the struct, so they run after the document is closed, and a failure before that prints no
// partial report.
const char kInfoDescription[] =
    "Opens FILE through the driver and prints its size, the PDF version of its\n"
    "header, the page count, the six information strings (as UTF-8), whether it\n"
    "is encrypted (the standard security handler's method, RC4, AES-128 or AES-256,\n"
    "its revision and key length),\n"
    "whether it claims to be PDF/A and which part (pdfaid of its XMP metadata),\n"
    "whether zampdf wrote it (only such files can be edited), and for each page its\n"
    "object number and media box (in points, inherited from the page tree).\n"
    "Files encrypted with a user password cannot be opened.\n"
    "FILE may be an http:, https: or ftp: URL, which the driver downloads.\n"
    "--json prints one JSON object with the keys: file, size, version, pages,\n"
    "title, author, subject, keywords, creator, producer, encryption (null, or an\n"
    "object with method, revision and keyBits), pdfa (null, or the part of PDF/A\n"
    "the file's XMP metadata claims: 1, 2, ...), editable (true or false) and\n"
    "pageList (an array of objects with page, object and mediaBox, an array of\n"
    "four numbers), imageMode, and images: for each page as the image mode counts\n"
    "them, what the driver reports of its image (page, width, height,\n"
    "bitsPerSample, samplesPerPixel, compression and compressionName, photometric\n"
    "and photometricName, resolution (282), xResolution and yResolution (282 and\n"
    "283), orientation (the driver's value), rotation and flip (what it means),\n"
    "tiffOrientation, colorMapSize, paletteEntries, lossless, sha256, bytes: the\n"
    "bytes it delivers, as the driver tells it without reading where it can, or\n"
    "counted by reading), page, error and errorText, or for a page that draws no\n"
    "image page and image, the text \"no image\". A file that cannot be opened\n"
    "prints file, size, version, error and errorText. The manual page tells each.\n"
    "--pages LIST shows only these pages (images in mode image).\n"
    "--digest adds the SHA-256 of each image's delivered bytes (sha256, 64 hex digits).\n"
    "--mode first|stack|image chooses the image mode (document tag 5840): the first\n"
    "image of each page, a page's images stacked into one, or every image a page.\n"
    "--no-images leaves the images out (images is null in --json): the document is\n"
    "opened and its pages listed without opening every page and reading its data.\n";

// One page of the document itself, whatever the image mode. The zeros stay where the driver's
// lists are shorter than its page count.
struct PageInfo {
    int32_t object = 0;
    int32_t box[4] = {0, 0, 0, 0};  // 1/1000 point
};

// The outcome of one page under the image mode. Readers must test error first, then
// page.drawnImages, and only then use the other fields, as ImageLine and ImageJson do.
struct ImageInfo {
    int32_t number = 0;  // the page, or the image in mode image
    int32_t error = 0;
    std::string errorText;
    PageDescription page;
    // Either the size the driver tells at the open or the sum of what the reads delivered.
    long long bytes = 0;
    std::string sha256;  // with --digest: of the delivered bytes
};

// Filled in stages, so after a failure only part of it is set. ReportJson therefore prints just
// file, size and version, which are set before the document is opened or still hold their
// defaults.
struct FileInfo {
    std::string file;
    long long size = 0;
    std::string version;
    // Counted before ReadImages sets the mode, so it can differ from the number of images.
    int32_t pages = 0;
    std::string strings[6];  // title, author, subject, keywords, creator, producer
    // A revision of 0 means not encrypted. Both printers decide on it alone and then ignore
    // keyBits and method.
    int32_t revision = 0, keyBits = 0;
    // Keeps its default when the encryption tag has no third value or one outside 1 to 3.
    int32_t method = 1;  // of the streams: 1 RC4, 2 AES-128, 3 AES-256
    int32_t pdfa = 0;  // the part of PDF/A the XMP metadata claims, 0 for none
    bool editable = false;
    bool recovered = false;        // the driver rebuilt the cross-reference table
    int32_t ignoredBytes = 0;      // of an incomplete last update, left out of the document
    std::vector<PageInfo> pageList;
    // The text of --mode as given. ListedPages compares it with "image", so it must stay in step
    // with the mode handed to ReadInfo.
    std::string imageMode = "first";
    std::vector<ImageInfo> images;
    bool imagesRead = false;  // false with --no-images: no page was opened
    bool digest = false;      // each image's bytes digested
    std::vector<int32_t> selected;  // --pages: the numbers shown, in order; empty: all
};

// Whether the page's tags and delivered bytes carry its stored image whole: the codec's data
// comes as stored (outer encodings removed exactly), so only a colour map missing palette
// entries the samples can name would lose anything.
// Entries of the colour map: three planes (RGB) or, over CMYK, four.
size_t MapEntries(const PageDescription& p) {
    // The map is one flat array, so the planes divide out: 768 values are 256 entries in RGB, 1024
    // values are 256 entries over CMYK. An empty map gives 0.
    return p.colorMap.size() / (p.photometric == ZAMPDF_PHOTOMETRIC_SEPARATED ? 4 : 3);
}

bool Lossless(const PageDescription& p) {
    // Without a known palette, a colour map and a depth of 1 to 16 bits there is nothing to
    // compare. The upper bound also keeps the shift below within its type.
    if (p.paletteEntries <= 0 || p.colorMap.empty() || p.bitsPerSample < 1 || p.bitsPerSample > 16) return true;
    // Samples can name at most 2 to the power of bitsPerSample entries, so palette entries beyond
    // that do not count. A palette of 200 at 4 bits needs only 16 map entries; at 8 bits it needs
    // all 200, and a map of 128 is then not lossless.
    const size_t reachable = std::min(static_cast<size_t>(p.paletteEntries), size_t(1) << p.bitsPerSample);
    return reachable <= MapEntries(p);
}

// A null name stands for a code without one, and the code is shown in its place: "unknown 7".
std::string NameOr(const char* name, int32_t value) {
    return name ? std::string(name) : "unknown " + std::to_string(value);
}

// "upright", "turned 90 clockwise", "mirrored, turned 270 clockwise" ...
std::string PlacementText(int32_t orientation) {
    const Placement placement = PlacementOf(orientation);
    std::string text = placement.flip ? "mirrored" : "";
    if (placement.rotation) text += (text.empty() ? "turned " : ", turned ") + std::to_string(placement.rotation) + " clockwise";
    return text.empty() ? "upright" : text;
}

std::string ImageLine(const ImageInfo& image) {
    // Tested first because after a failure the page description may not be filled.
    if (image.error) return "error " + std::to_string(image.error) + " (" + image.errorText + ")";
    const PageDescription& p = image.page;
    if (p.drawnImages == 0) return "no image";
    std::string line = std::to_string(p.width) + " x " + std::to_string(p.height) + ", " +
                       std::to_string(p.bitsPerSample) + " bits x " + std::to_string(p.samplesPerPixel) +
                       ", compression " + std::to_string(p.compression) + " (" +
                       NameOr(CompressionName(p.compression), p.compression) + "), photometric " +
                       std::to_string(p.photometric) + " (" + NameOr(PhotometricName(p.photometric), p.photometric) +
                       "), " + std::to_string(p.resolution) + " x " + std::to_string(p.verticalResolution) +
                       " dpi, orientation " + std::to_string(p.orientation) + " (" + PlacementText(p.orientation) +
                       "), colour map " + std::to_string(MapEntries(p));
    // A count of 0 or less, for no palette or an unknown one, adds nothing to the line.
    if (p.paletteEntries > 0) line += " of a palette of " + std::to_string(p.paletteEntries);
    line += ", " + std::to_string(image.bytes) + " bytes";
    if (!Lossless(p)) line += ", not lossless";
    if (!image.sha256.empty()) line += ", sha256 " + image.sha256;
    return line;
}

// Declared ahead of its definition because JsonName and ImageJson call it first.
std::string Json(const std::string& text);

// A code without a name becomes a bare null. The number itself is still printed under its own key,
// so nothing is lost.
std::string JsonName(const char* name) { return name ? Json(name) : std::string("null"); }

// Gives one of three shapes: page with error and errorText, page with the text "no image", or page
// with all the details. In the last, a negative paletteEntries is written as 0 when there is no
// colour map and as null when there is one, since the count is then unknown.
std::string ImageJson(const ImageInfo& image, bool digest) {
    std::string out = "{\"page\": " + std::to_string(image.number);
    if (image.error)
        return out + ", \"error\": " + std::to_string(image.error) + ", \"errorText\": " + Json(image.errorText) + "}";
    const PageDescription& p = image.page;
    if (p.drawnImages == 0) return out + ", \"image\": \"no image\"}";
    const Placement placement = PlacementOf(p.orientation);
    // Each piece starts with its own comma, so it can only follow a key already written. "page",
    // which opens the object, makes sure of that.
    const auto number = [](const char* key, long long value) {
        return std::string(", \"") + key + "\": " + std::to_string(value);
    };
    // The keys of earlier releases first, in their order; those added since after them.
    out += number("width", p.width) + number("height", p.height) + number("bitsPerSample", p.bitsPerSample) +
           number("samplesPerPixel", p.samplesPerPixel) + number("compression", p.compression) +
           number("photometric", p.photometric) + number("resolution", p.resolution) +
           number("orientation", p.orientation) + number("colorMapSize", static_cast<long long>(MapEntries(p))) +
           ", \"compressionName\": " + JsonName(CompressionName(p.compression)) +
           ", \"photometricName\": " + JsonName(PhotometricName(p.photometric)) + number("xResolution", p.resolution) +
           number("yResolution", p.verticalResolution) + number("rotation", placement.rotation) +
           ", \"flip\": " + (placement.flip ? "true" : "false") + number("tiffOrientation", TiffOrientation(p.orientation)) +
           ", \"paletteEntries\": " +
           (p.paletteEntries >= 0 ? std::to_string(p.paletteEntries)
                                  : p.colorMap.empty() ? std::string("0") : std::string("null")) +
           ", \"lossless\": " + (Lossless(p) ? "true" : "false") +
           ", \"sha256\": " + (digest && !image.sha256.empty() ? Json(image.sha256) : std::string("null")) +
           number("bytes", image.bytes);
    return out + "}";
}

// The index is shared with kStringTags and FileInfo::strings: ReadInfo fills by tag and the
// printers label by name, so a change of order must be made in all three.
const char* const kStringNames[6] = {"title", "author", "subject", "keywords", "creator", "producer"};
const int32_t kStringTags[6] = {ZAMPDF_TAG_READ_TITLE,    ZAMPDF_TAG_READ_AUTHOR,  ZAMPDF_TAG_READ_SUBJECT,
                                ZAMPDF_TAG_READ_KEYWORDS, ZAMPDF_TAG_READ_CREATOR, ZAMPDF_TAG_READ_PRODUCER};

// The version after "%PDF-" in the first kilobyte, as it stands; empty without a header.
std::string HeaderVersion(const std::string& head) {
    // Searched for rather than expected at offset 0, so a header with other bytes before it is
    // still found.
    size_t at = head.find("%PDF-");
    if (at == std::string::npos) return std::string();
    std::string version;
    // Skips the five characters of "%PDF-" and takes digits and points up to the first other
    // character: "%PDF-1.7" and a line end give "1.7". The limit of 8 keeps a damaged header from
    // running on.
    for (size_t i = at + 5; i < head.size() && version.size() < 8; ++i) {
        const char c = head[i];
        if ((c < '0' || c > '9') && c != '.') break;
        version += c;
    }
    return version;
}

// Every byte of a text tag: a text read stops at a zero byte, so they are read one at a time.
std::string TagBytes(ZamTag* tag) {
    int32_t count = 0;
    if (!tag || TagGetCount(tag, &count) < 0) return std::string();
    std::string bytes;
    // The last value counted is the terminating zero and is left out: a count of 6 reads indexes 0
    // to 4.
    for (int32_t i = 0; i + 1 < count; ++i) {
        // Room for one character and a terminating zero; only the character is kept. It may itself
        // be zero, as in UTF-16 text, which is why the result is built by count and not by length.
        char byte[2] = {0, 0};
        // A failed read ends the text but keeps the bytes read so far.
        if (TagGetValues(tag, i, ZAM_ASCII, 2, byte) < 0) break;
        bytes += byte[0];
    }
    return bytes;
}

// Gives the tag's values from index first to the end. A missing tag, a failed call and a tag with
// nothing from there on all give an empty vector, so callers need to check only the size.
std::vector<int32_t> LongValues(ZamTag* tag, int32_t first) {
    int32_t count = 0;
    // The last test keeps count - first positive, so the size below cannot wrap round to a huge
    // one.
    if (!tag || TagGetCount(tag, &count) < 0 || count <= first) return {};
    std::vector<int32_t> values(static_cast<size_t>(count - first));
    if (TagGetValues(tag, first, ZAM_LONG, count - first, values.data()) < 0) return {};
    return values;
}

// What the driver reports of each page's image in the mode, with the bytes it delivers, from the
// document already open: the page count under the mode. The bytes are read only where the
// page's data size tag does not give their count, or to digest them.
Status ReadImages(const ZamPdfFunctions& f, ZamPdfDoc* document, const std::string& path, ImageMode mode,
                  const std::string& pageList, FileInfo* info) {
    // Must come before the count and the first openPage, as both follow the mode.
    TagSetValue(TagListFind(f.DocTags(document), ZAMPDF_TAG_IMAGE_MODE), static_cast<int32_t>(mode));
    PdfInput input(f, document, path);
    // Left uninitialised, so that only the bytes the images fill take memory.
    const int32_t size = 1 << 16;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[size]);
    const int32_t count = f.DocPageCount(document);
    std::vector<int32_t> numbers;
    if (!pageList.empty()) {
        // The list is checked against the count under the mode, so in mode image its numbers are
        // images. A bad list ends the whole call, while a page that fails later is only recorded.
        Status listed = ParsePageList(pageList, count, &numbers);
        if (!listed.ok()) return Status::inputError(path + ": --pages " + pageList + ": " + listed.message());
        info->selected = numbers;
    } else {
        for (int32_t number = 1; number <= count; ++number) numbers.push_back(number);
    }
    // Each number adds exactly one entry to info->images, in the order asked for. A failure is
    // stored in that entry and the loop goes on to the next number.
    for (int32_t number : numbers) {
        ImageInfo image;
        image.number = number;
        Status status = input.openPage(number, &image.page);
        Sha256 digest;
        // Where the driver tells the count at the open, the data is not read unless digested.
        const bool told = status.ok() && !info->digest && image.page.dataSize >= 0;
        // dataSize is negative when the driver cannot tell the size. When it can, done starts true
        // below and the read loop is skipped.
        if (told) image.bytes = image.page.dataSize;
        // A failed open or read ends the loop through status, the end of the data through done.
        for (bool done = told; status.ok() && !done;) {
            int32_t got = 0;
            status = input.read(buffer.get(), size, &got, &done);
            image.bytes += got;
            if (info->digest && got > 0) digest.update(buffer.get(), static_cast<size_t>(got));
        }
        // A page that draws no image has no bytes to read: not an error.
        if (!status.ok() && image.page.drawnImages != 0) {
            // The printers take a non-zero error as the sign of failure, so a status that carries
            // no driver code is given the format error's.
            image.error = status.isDriverError() ? status.driverCode() : ZAMPDF_ERR_FORMAT;
            image.errorText = DriverErrorText(image.error);
            const std::string detail = DocumentErrorText(f, document);
            if (!detail.empty()) image.errorText += ": " + detail;
        } else if (info->digest && image.page.drawnImages != 0) {
            // Reached only when every read succeeded, so a digest always covers the whole data. A
            // page that failed partway gets none.
            image.sha256 = digest.hex();
        }
        // Runs after failures too, so that the next openPage does not start with this page still
        // open.
        input.closePage();
        info->images.push_back(image);
    }
    // Stays false when the page list was refused, as the call has returned by then.
    info->imagesRead = true;
    return Status::success();
}

// The document's information, and with readImages each page's image in the mode: one open.
// The password, when one is given, is forgotten once the open has read it.
Status ReadInfo(const std::string& path, bool readImages, ImageMode mode, bool recover, const std::string& pageList,
                std::string* password, FileInfo* info) {
    DriverLibrary driver;
    Status status = driver.load();
    if (!status.ok()) return status;
    const ZamPdfFunctions& f = driver.functions();
    ZamPdfDoc* document = nullptr;
    int32_t result = f.New(&document);
    if (result < 0) return Status::driverError(result, "cannot make a document: " + DescribeDriverError(result));
    ZamTagList* tags = f.DocTags(document);
    // From here to the open each step runs only while result is not negative. The first failure
    // thus reaches the single check below, and the password is cleared on the way there.
    result = tags ? TagSetValues(TagListFind(tags, ZAMPDF_TAG_FILE_NAME), 0, ZAM_ASCII, 0, path.c_str())
                  : ZAMPDF_ERR_FORMAT;
    // Read only, never created.
    if (result >= 0) result = TagSetValue(TagListFind(tags, ZAMPDF_TAG_OPEN_FLAGS), ZAMPDF_IO_READ);
    // Set only on request; under --strict the tag keeps whatever value it had.
    if (result >= 0 && recover) result = SetDocumentValue(tags, ZAMPDF_TAG_RECOVER, 1);
    if (result >= 0) result = SetDocumentPassword(tags, *password);
    if (result >= 0) result = f.DocOpen(document);
    // Clears the tag's text as well as the caller's. The result of this call is dropped so that
    // the outcome of the open stands.
    if (!password->empty()) SetDocumentPassword(tags, std::string());
    // Comes after the tag is cleared, because the test above needs to see whether a password was
    // given.
    ForgetText(password);
    if (result < 0) {
        // Fetched before Free, since the text is asked of the document.
        const std::string detail = DocumentErrorText(f, document);
        f.Free(document);
        return Status::driverError(result, "cannot open " + path + ": " + DescribeDriverError(result, detail));
    }
    info->pages = f.DocPageCount(document);
    const std::vector<int32_t> state = LongValues(TagListFind(tags, ZAMPDF_TAG_OPEN_STATE), 0);
    // The state is a set of bits, of which only the rebuilt one matters here. A missing tag counts
    // as not rebuilt.
    info->recovered = !state.empty() && (state[0] & ZAMPDF_OPEN_STATE_REBUILT);
    const std::vector<int32_t> ignored = LongValues(TagListFind(tags, ZAMPDF_TAG_IGNORED_BYTES), 0);
    if (!ignored.empty()) info->ignoredBytes = ignored[0];
    // The raw bytes are collected first and converted as a whole, because a character may take
    // more than one byte.
    for (int i = 0; i < 6; ++i) info->strings[i] = PdfTextToUtf8(TagBytes(TagListFind(tags, kStringTags[i])));
    const std::vector<int32_t> encryption = LongValues(TagListFind(tags, ZAMPDF_TAG_ENCRYPTION), 0);
    // The values are the revision, the key length and, where present, the method. Without the tag
    // the revision stays 0, which prints as not encrypted.
    if (encryption.size() >= 2) {
        info->revision = encryption[0];
        info->keyBits = encryption[1];
    }
    if (encryption.size() >= 3 && encryption[2] >= 1 && encryption[2] <= 3) info->method = encryption[2];
    const std::vector<int32_t> pdfa = LongValues(TagListFind(tags, ZAMPDF_TAG_PDFA), 0);
    if (!pdfa.empty() && pdfa[0] > 0) info->pdfa = pdfa[0];
    // Read from the second value on, so that objects[k] belongs to page k + 1.
    const std::vector<int32_t> objects = LongValues(TagListFind(tags, ZAMPDF_TAG_PAGE_LIST), 1);
    const std::vector<int32_t> boxes = LongValues(TagListFind(tags, ZAMPDF_TAG_MEDIA_BOXES), 0);
    // Every page gets an entry even where the lists are short, so pageList has as many elements as
    // info->pages says, and a position in it is the page number less one.
    for (int32_t k = 0; k < info->pages; ++k) {
        PageInfo page;
        if (static_cast<size_t>(k) < objects.size()) page.object = objects[static_cast<size_t>(k)];
        // Page k owns four values in a row from 4 * k: the third page, k = 2, takes boxes[8] to
        // boxes[11]. The second test stops at the end of a short list.
        for (size_t i = 0; i < 4 && 4 * static_cast<size_t>(k) + i < boxes.size(); ++i)
            page.box[i] = boxes[4 * static_cast<size_t>(k) + i];
        info->pageList.push_back(page);
    }
    // Moving page 1 before itself changes nothing, and is refused only for a file that this
    // driver may not modify.
    info->editable = info->pages > 0 && f.DocPageMove(document, 1, 1, 1) == 0;
    if (readImages) {
        // Left until the tags above are read, because it changes the image mode of the open
        // document.
        status = ReadImages(f, document, path, mode, pageList, info);
        // A page whose object the table misses has the table rebuilt as it is read.
        const std::vector<int32_t> later = LongValues(TagListFind(tags, ZAMPDF_TAG_OPEN_STATE), 0);
        // The first answer about editing was given before the table was rebuilt, so it is asked
        // again. A file already known as recovered needs no second try.
        if (!info->recovered && !later.empty() && (later[0] & ZAMPDF_OPEN_STATE_REBUILT)) {
            info->recovered = true;
            info->editable = info->pages > 0 && f.DocPageMove(document, 1, 1, 1) == 0;
        }
    } else if (!pageList.empty()) {
        // Without images the list is still checked, but against the document's own pages, even
        // with --mode image.
        status = ParsePageList(pageList, info->pages, &info->selected);
        if (!status.ok()) status = Status::inputError(path + ": --pages " + pageList + ": " + status.message());
    }
    // Both branches arrive here with status set, so the document is closed and then freed after a
    // refused list as well.
    f.DocClose(document);
    f.Free(document);
    return status;
}

// 1/1000 point as a decimal number of points: 612000 is "612", 22500 "22.5".
std::string Points(int32_t milli) {
    const bool negative = milli < 0;
    // Widened before the sign is changed, as the lowest int32_t has no positive counterpart. The
    // sign is kept apart because -500 / 1000 is 0 and would lose it; this way -500 gives "-0.5".
    const long long value = negative ? -static_cast<long long>(milli) : milli;
    std::string text = std::to_string(value / 1000);
    long long fraction = value % 1000;
    if (fraction) {
        char digits[8];
        // The zeros in front matter: 22050 leaves 50, which must become ".050" and then ".05", not
        // ".5".
        std::snprintf(digits, sizeof(digits), ".%03lld", fraction);
        // fraction is 1 to 999 here, so the trimming below meets a non-zero digit before it
        // reaches the point.
        std::string part(digits);
        while (part.back() == '0') part.pop_back();
        text += part;
    }
    return negative ? "-" + text : text;
}

std::string Json(const std::string& text) {
    std::string out = "\"";
    // Read as unsigned so that the bytes of UTF-8 from 0x80 up are not taken for negative values
    // below 0x20. They are copied as they stand.
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// Control characters of a string shown on one line.
std::string OneLine(const std::string& text) {
    std::string out;
    // One space for each control byte, so a line break in a title cannot start what looks like
    // another labelled line.
    for (unsigned char c : text) out += c < 0x20 ? ' ' : static_cast<char>(c);
    return out;
}

// The stream cipher as the driver's encryption tag names it.
const char* CipherName(int32_t method) {
    switch (method) {
    case 2:
        return "AES-128";
    case 3:
        return "AES-256";
    default:
        return "RC4";
    }
}

// The pages whose object and box are listed, from 0: those --pages names, except in mode
// image, where its numbers count images and every page is listed.
std::vector<size_t> ListedPages(const FileInfo& info) {
    std::vector<size_t> listed;
    // imagesRead is part of the test because with --no-images the numbers were read as pages
    // whatever the mode, and so they do select here.
    if (info.selected.empty() || (info.imagesRead && info.imageMode == "image")) {
        for (size_t k = 0; k < info.pageList.size(); ++k) listed.push_back(k);
    } else {
        // Turns numbers from 1 into positions from 0, in the order given. The range is tested
        // because ReadImages checked the numbers against its count under the mode, not against
        // pageList.
        for (int32_t number : info.selected)
            if (number >= 1 && static_cast<size_t>(number) <= info.pageList.size()) listed.push_back(static_cast<size_t>(number - 1));
    }
    return listed;
}

void PrintText(const FileInfo& info) {
    // The operand may be a URL, so it is never printed as given.
    std::printf("file:       %s\n", WithoutCredentials(info.file).c_str());
    std::printf("size:       %lld bytes\n", info.size);
    std::printf("version:    %s\n", info.version.empty() ? "(no header)" : info.version.c_str());
    std::printf("pages:      %d\n", info.pages);
    for (int i = 0; i < 6; ++i) {
        std::string label = std::string(kStringNames[i]) + ":";
        // Padding to 11 and one space put the value in the same column as the fixed labels, such
        // as "file:" with its seven spaces.
        std::printf("%-11s %s\n", label.c_str(), OneLine(info.strings[i]).c_str());
    }
    if (info.revision == 0) std::printf("encrypted:  no\n");
    else std::printf("encrypted:  %s, revision %d, %d-bit key\n", CipherName(info.method), info.revision, info.keyBits);
    if (info.pdfa == 0) std::printf("pdfa:       no\n");
    else std::printf("pdfa:       PDF/A-%d claimed by its XMP metadata\n", info.pdfa);
    // editable decides first; a recovery is named only as the reason for a no.
    std::printf("editable:   %s\n", info.editable     ? "yes, written by zampdf"
                                    : info.recovered ? "no, recovered"
                                                     : "no, not written by zampdf");
    if (info.recovered) std::printf("recovered:  the table was rebuilt\n");
    if (info.ignoredBytes > 0)
        std::printf("incomplete: an incomplete last update of %d bytes was found and ignored\n", info.ignoredBytes);
    // One line a page, collected and written at once: a document may have millions.
    std::string lines;
    for (size_t k : ListedPages(info)) {
        const PageInfo& page = info.pageList[k];
        lines += "page ";
        lines += std::to_string(k + 1);
        lines += ": object ";
        lines += std::to_string(page.object);
        lines += ", media box ";
        for (int i = 0; i < 4; ++i) {
            lines += Points(page.box[i]);
            // Spaces between the four numbers and a line end after the last, which closes the
            // page's line.
            lines += i < 3 ? ' ' : '\n';
        }
        // Writing out at 64 KiB keeps the text in memory small however many pages there are. What
        // is left over is written after the loop.
        if (lines.size() >= 65536) {
            std::fputs(lines.c_str(), stdout);
            lines.clear();
        }
    }
    std::fputs(lines.c_str(), stdout);
    if (!info.imagesRead) return;
    std::printf("images (mode %s):\n", info.imageMode.c_str());
    for (const ImageInfo& image : info.images) std::printf("  %d: %s\n", image.number, ImageLine(image).c_str());
}

void PrintJson(const FileInfo& info) {
    std::string out = "{\n";
    out += "  \"file\": " + Json(WithoutCredentials(info.file)) + ",\n";
    out += "  \"size\": " + std::to_string(info.size) + ",\n";
    out += "  \"version\": " + Json(info.version) + ",\n";
    out += "  \"pages\": " + std::to_string(info.pages) + ",\n";
    // The keys are constants that need no escaping; the values come from the file and do.
    for (int i = 0; i < 6; ++i) out += std::string("  \"") + kStringNames[i] + "\": " + Json(info.strings[i]) + ",\n";
    if (info.revision == 0) {
        out += "  \"encryption\": null,\n";
    } else {
        out += std::string("  \"encryption\": {\"method\": \"") + CipherName(info.method) + "\", \"revision\": " +
               std::to_string(info.revision) +
               ", \"keyBits\": " + std::to_string(info.keyBits) + "},\n";
    }
    out += "  \"pdfa\": " + (info.pdfa == 0 ? std::string("null") : std::to_string(info.pdfa)) + ",\n";
    out += std::string("  \"editable\": ") + (info.editable ? "true" : "false") + ",\n";
    out += std::string("  \"recovered\": ") + (info.recovered ? "true" : "false") + ",\n";
    out += "  \"ignoredBytes\": " + std::to_string(info.ignoredBytes) + ",\n";
    out += "  \"pageList\": [";
    const std::vector<size_t> listed = ListedPages(info);
    for (size_t k : listed) {
        const PageInfo& page = info.pageList[k];
        out += k != listed.front() ? ",\n    " : "\n    ";
        // Points gives plain decimals such as 612 or 22.5, which are valid JSON numbers without
        // quotes.
        out += "{\"page\": " + std::to_string(k + 1) + ", \"object\": " + std::to_string(page.object) +
               ", \"mediaBox\": [" + Points(page.box[0]) + ", " + Points(page.box[1]) + ", " + Points(page.box[2]) +
               ", " + Points(page.box[3]) + "]}";
    }
    // With no page listed the bracket closes on the same line, giving [].
    out += listed.empty() ? "],\n" : "\n  ],\n";
    out += "  \"imageMode\": " + Json(info.imageMode) + ",\n";
    // null tells images that were not asked for from a document that has none, which gives an
    // empty array.
    if (!info.imagesRead) {
        out += "  \"images\": null\n}\n";
        std::fputs(out.c_str(), stdout);
        return;
    }
    out += "  \"images\": [";
    for (size_t k = 0; k < info.images.size(); ++k) out += (k ? ",\n    " : "\n    ") + ImageJson(info.images[k], info.digest);
    out += info.images.empty() ? "]\n}\n" : "\n  ]\n}\n";
    std::fputs(out.c_str(), stdout);
}

// A file that cannot be read, as a JSON document: what is known of it, and the error, its code
// (null for one that is not the driver's) and its text.
int ReportJson(const FileInfo& info, const Status& status) {
    // Writes the object to standard output and still passes the status to Report, whose return
    // value becomes the command's result. Size is 0 and version empty when the failure came before
    // they were read.
    std::string out = "{\n";
    out += "  \"file\": " + Json(WithoutCredentials(info.file)) + ",\n";
    out += "  \"size\": " + std::to_string(info.size) + ",\n";
    out += "  \"version\": " + Json(info.version) + ",\n";
    // A driver status with code 0 is written as null too, so a number here is always a real error
    // code.
    out += "  \"error\": " + (status.isDriverError() && status.driverCode() != 0 ? std::to_string(status.driverCode()) : "null") + ",\n";
    // The message can quote the operand, so it is filtered like the file name above.
    out += "  \"errorText\": " + Json(WithoutCredentials(status.message())) + "\n}\n";
    std::fputs(out.c_str(), stdout);
    return Report(status);
}

int RunInfo(const Arguments& arguments) {
    FileInfo info;
    info.file = arguments.operands()[0];
    const bool json = arguments.has("--json");
    // Holds info by reference, so the JSON report shows whatever has been filled in by the time of
    // the failure.
    const auto fail = [&](const Status& status) { return json ? ReportJson(info, status) : Report(status); };
    std::string head;
    // Only the size and the first kilobyte are fetched here; the URL itself then goes to the
    // driver as the file name.
    if (IsUrlOperand(info.file)) {
        Status status = ReadUrlHead(info.file, 1024, &info.size, &head);
        if (!status.ok()) return fail(status);
    } else {
        Status checked = CheckInputFile(info.file, "cannot read");
        if (!checked.ok()) return fail(checked);
        struct stat st {};
        if (stat(info.file.c_str(), &st) != 0) return fail(Status::inputError("cannot read " + info.file + ": " + std::strerror(errno)));
        info.size = static_cast<long long>(st.st_size);
        std::ifstream in(info.file, std::ios::binary);
        head.assign(1024, '\0');
        in.read(&head[0], static_cast<std::streamsize>(head.size()));
        // Cut to what was read: a file of 300 bytes leaves 300. If nothing could be read the head
        // is empty, and so is the version.
        head.resize(static_cast<size_t>(in.gcount()));
    }
    info.version = HeaderVersion(head);
    ImageMode mode = ImageMode::kFirst;
    info.imageMode = arguments.value("--mode", "first");
    // The result is not looked at, because CheckImageMode in the option table puts the value
    // through this same parser.
    ParseImageMode(info.imageMode, &mode);
    info.digest = arguments.has("--digest");
    std::string password;
    Status status = PasswordOf(arguments, &password);
    if (!status.ok()) return fail(status);
    // Both options are negative and the parameters positive, hence the negations: by default
    // images are read and recovery is on.
    status = ReadInfo(info.file, !arguments.has("--no-images"), mode, !arguments.has("--strict"),
                      arguments.value("--pages", ""), &password, &info);
    if (!status.ok()) return fail(status);
    if (json) PrintJson(info);
    else PrintText(info);
    return kExitOk;
}

// Only accepts or refuses the text. The parsed mode is dropped, and RunInfo parses the value again
// for its own use.
bool CheckImageMode(const std::string& value, std::string* error) {
    ImageMode mode;
    if (ParseImageMode(value, &mode)) return true;
    *error = "is first, stack or image";
    return false;
}

}  // namespace

// The table entry is built on the first call and every caller gets the same object. It therefore
// does not depend on the order in which other files' globals are initialised.
const Command& InfoCommand() {
    static const Command command = {
        "info",
        "FILE [--json] [--mode MODE] [--pages LIST] [--digest] [--no-images] [--strict] [--password TEXT]",
        "what the driver reads of a PDF file: pages, information, encryption, images",
        kInfoDescription,
        {
            {"--json", nullptr, nullptr, "one JSON object instead of lines of text"},
            {"--mode", nullptr, "MODE", "the image mode: first (the default), stack or image", CheckImageMode},
            {"--pages", nullptr, "LIST", "only these pages (images in mode image), in this order: numbers\n"
                                        "and ranges as for delete, \"1-3,7,9-z\""},
            {"--digest", nullptr, nullptr, "the SHA-256 of each image's delivered bytes"},
            {"--no-images", nullptr, nullptr, "the document and its pages only, no page opened"},
            {"--strict", nullptr, nullptr, "no recovery: a file whose table or trailer cannot be read is refused"},
            PasswordOption(),
            PasswordFileOption(),
        },
        1,
        1,
        RunInfo,
    };
    return command;
}

}  // namespace zampdf
