// Locating the image of a page opened for reading: its page object, then the images its content
// draws (the first, or all stacked; image XObjects, through forms, and inline images), or an
// image XObject of the document (one image per page); and the description of an image stream in
// the page's fields, its resolution per axis from where it is drawn.
#include "reader/PageImage.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "handle/DocumentHandle.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfObjectAccess.h"
#include "pdf/PdfObjects.h"
#include "pdf/PdfObjectsParser.h"
#include "pdf/PdfContentsParser.h"
#include "pdf/PdfTokenizer.h"
#include "reader/ContentCipher.h"
#include "reader/ContentDecoder.h"
#include "reader/DeliveredSize.h"
#include "reader/DrawnImages.h"
#include "reader/ImageFilter.h"
#include "reader/ImageProperties.h"
#include "reader/Orientation.h"
#include "reader/PageObject.h"
#include "reader/PageReadState.h"
#include "support/Memory.h"
#include "zampdf.h"

namespace {


PdfDocument& PdfDoc(ZamPdfPage* page) { return *page->document->pdfDocument; }

// Element index of an array tag; 0 when it cannot be read.
int32_t ArrayElement(ZamTag* tag, int32_t index, int32_t* value) {
    *value = 0;
    if (!tag) return ZAMPDF_ERR_FORMAT;
    int32_t result = TagGetValues(tag, index, ZAM_LONG, 1, value);
    return result < 0 ? result : 0;
}

// The transformation an image is drawn in, for its description; none when it is not known.
void SetDrawnMatrix(ZamPdfPage* page, const double* matrix) {
    page->reading.drawnKnown = matrix != nullptr;
    for (int k = 0; k < 4; ++k) page->reading.drawnMatrix[k] = matrix ? matrix[k] : (k == 0 || k == 3 ? 1 : 0);
}

int32_t ReadImageXObject(ZamPdfPage* page, int32_t objectNumber, int32_t index, ImageDescription& record) {
    PdfObjectsParser parser(&PdfDoc(page));
    parser.setDepth(-1);
    PdfStream* stream = As<PdfStream>(parser.resolve(objectNumber));
    if (!stream) return ZAMPDF_ERR_FORMAT;
    // The data is read, and decrypted, as the image's own.
    page->reading.xobjectList[index] = objectNumber;
    int32_t result = DescribeImage(page, *stream, index, record);
    parser.clearStore();
    return result;
}

// How many of an inline image's bytes up to its EI are its data. EI needs white space before it,
// which is no part of the data: samples stored as they are end where the image's rows of width x
// samples x bits (each row whole bytes) end, when only white space follows them; coded data, whose
// size only its decoder knows, ends before the one end of line (CR LF, or a single white-space
// byte) in front of EI. A /Length given is taken as it stands.
size_t InlineDataLength(const PdfStream& image, const ImageDescription& record) {
    const std::string& data = image.getData();
    if (image.find("/Length")) return data.size();
    if (!image.find("/Filter") && !image.find("/F") && record.width > 0 && record.height > 0) {
        const int64_t rowBits = int64_t{record.width} * record.samplesPerPixel * record.bitsPerSample;
        const int64_t samples = int64_t{record.height} * ((rowBits + 7) / 8);
        if (samples > 0 && samples <= static_cast<int64_t>(data.size())) {
            bool whitespace = true;
            for (size_t i = static_cast<size_t>(samples); i < data.size() && whitespace; ++i)
                whitespace = PdfTokenizer::isWhitespace(static_cast<uint8_t>(data[i]));
            if (whitespace) return static_cast<size_t>(samples);
        }
    }
    size_t length = data.size();
    if (length >= 2 && data[length - 2] == '\r' && data[length - 1] == '\n') return length - 2;
    if (length >= 1 && PdfTokenizer::isWhitespace(static_cast<uint8_t>(data[length - 1]))) return length - 1;
    return length;
}

// An inline image into slot index. Its bytes are those of the file where the content holding it
// is stored plain; decoded or decrypted content keeps them in memory, which only an image
// delivered alone (sole) can be.
int32_t ReadInlineImage(ZamPdfPage* page, const DrawnImage& drawn, int32_t index, bool sole, ImageDescription& record) {
    PdfObjectsParser parser(&PdfDoc(page));
    parser.setDepth(-1);
    PdfStream* content = As<PdfStream>(parser.resolve(drawn.objectNumber));
    if (!content) return ZAMPDF_ERR_FORMAT;
    page->reading.contentInMemory = false;
    int32_t result = DecodeContent(page, *content, ContentCipher(page, drawn.objectNumber));
    if (result != 0) return result;
    if (drawn.inlineAt < 0 || drawn.inlineAt >= page->reading.contentLength) return ZAMPDF_ERR_FORMAT;
    PdfContentsParser contents(&PdfDoc(page));
    std::unique_ptr<PdfStream> image(contents.findInlineImage(
        page->reading.contentData + drawn.inlineAt, static_cast<size_t>(page->reading.contentLength - drawn.inlineAt),
        static_cast<int32_t>(static_cast<uint32_t>(content->getDataOffset()) + static_cast<uint32_t>(drawn.inlineAt))));
    if (!image) return ZAMPDF_ERR_FORMAT;
    // Its data lies in the content as the content's bytes: an encrypted one's are decrypted with
    // the content, in memory.
    page->reading.inlineImage = true;
    result = DescribeImage(page, *image, index, record);
    page->reading.inlineImage = false;
    if (result != 0) return result;
    page->reading.xobjectList[index] = drawn.objectNumber;
    const int32_t length = static_cast<int32_t>(InlineDataLength(*image, record));
    if (page->reading.contentInMemory) {
        if (!sole) return ZAMPDF_ERR_FORMAT;
        // Decoded or decrypted content: the image's bytes are those in memory; RunLength and the
        // text encodings are removed from them as from bytes in the file.
        auto* data = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(length) + 1, 0));
        if (!data) return ZAMPDF_ERR_MEMORY;
        if (length) std::memcpy(data, image->getData().data(), static_cast<size_t>(length));
        MemFree(page->reading.contentData);
        page->reading.contentData = data;
        page->reading.contentCursor = 0;
        page->reading.contentLength = length;
        page->reading.inlineImage = true;
    }
    if (page->reading.dataEncoding != kEncodingAscii85) page->reading.imageLengths[index] = length;
    return 0;
}

// The encoded bytes to deliver: every image's in stacked mode, the first one's otherwise. The
// sum must stay a 32-bit count.
int32_t ComputeDataTotal(ZamPdfPage* page, int32_t mode) {
    int64_t total = 0;
    int32_t slots = mode == ZAMPDF_IMAGE_MODE_STACKED ? page->reading.xobjectCount : 1;
    for (int32_t i = 0; i < slots; ++i) {
        if (page->reading.imageLengths[i] > 0) total += page->reading.imageLengths[i];
    }
    if (total > INT32_MAX) return ZAMPDF_ERR_FORMAT;
    page->reading.encodedRemaining = static_cast<int32_t>(total);
    return 0;
}

// The page's image slots made for count images.
int32_t AllocateDrawnSlots(ZamPdfPage* page, int32_t count) {
    page->reading.xobjectCount = count;
    if (!ReplacePageList(page->reading.xobjectList, count + 1)) return ZAMPDF_ERR_MEMORY;
    if (!ReplacePageList(page->reading.imageOffsets, count)) return ZAMPDF_ERR_MEMORY;
    if (!ReplacePageList(page->reading.imageLengths, count)) return ZAMPDF_ERR_MEMORY;
    MemFree(page->reading.stackedParts);
    page->reading.stackedParts = nullptr;
    return 0;
}

// Part index of a stack: its rows, and the bytes it delivers where they are its stored bytes
// (no filter removed on the way); -1 where only its decoding can tell.
void SetStackedPart(ZamPdfPage* page, int32_t index, const ImageDescription& record) {
    int32_t* pair = page->reading.stackedParts + 2 * index;
    const int32_t stored = page->reading.imageLengths[index];
    pair[0] = record.height;
    pair[1] = record.removedCount == 0 ? (stored > 0 ? stored : 0) : -1;
}

// The orientation of an image drawn in matrix on the page, turned by /Rotate.
int32_t DrawnOrientation(const ZamPdfPage* page, const double* matrix) {
    return ApplyPageRotate(OrientationFromValues(matrix[0], matrix[1], matrix[2], matrix[3]), page->reading.rotate);
}

// The images the page draws, the first one or all stacked; the page as it lies is that of the
// first drawn. A page that draws none opens with no size and nothing to deliver.
int32_t LocateDrawnImages(ZamPdfPage* page, int32_t pageObject, int32_t mode) {
    std::vector<DrawnImage> drawn;
    int32_t result = FindDrawnImages(page, pageObject, drawn);
    if (result != 0) return result;
    if (drawn.size() > static_cast<size_t>(INT32_MAX / 8)) return ZAMPDF_ERR_FORMAT;
    page->reading.drawnImages = static_cast<int32_t>(drawn.size());
    page->reading.inlineImage = false;
    page->orientation = 1;
    const int32_t count = drawn.empty() ? 0 : mode == ZAMPDF_IMAGE_MODE_FIRST ? 1 : static_cast<int32_t>(drawn.size());
    result = AllocateDrawnSlots(page, count);
    if (result != 0) return result;
    if (count == 0) {
        CommitImageDescription(page, ImageDescription{});
        page->reading.encodedRemaining = 0;
        return 0;
    }
    page->orientation = DrawnOrientation(page, drawn[0].matrix);
    if (mode == ZAMPDF_IMAGE_MODE_STACKED) {
        page->reading.stackedParts = static_cast<int32_t*>(MemAlloc(sizeof(int32_t) * 2 * static_cast<size_t>(count), 0));
        if (!page->reading.stackedParts) return ZAMPDF_ERR_MEMORY;
    }
    ImageDescription kept{};
    int64_t totalHeight = 0;
    for (int32_t i = 0; i < count; ++i) {
        const DrawnImage& image = drawn[static_cast<size_t>(i)];
        ImageDescription record{};
        SetDrawnMatrix(page, image.placed ? image.matrix : nullptr);
        result = image.inlineImage ? ReadInlineImage(page, image, i, count == 1, record)
                                   : ReadImageXObject(page, image.objectNumber, i, record);
        if (result != 0) return result;
        if (page->reading.stackedParts) SetStackedPart(page, i, record);
        totalHeight += record.height;
        record.height = 0;
        if (i == 0) {
            kept = record;
        } else if (!SameDescription(kept, record)) {
            return ZAMPDF_ERR_FORMAT;
        }
    }
    if (totalHeight > INT32_MAX) return ZAMPDF_ERR_FORMAT;
    kept.height = static_cast<int32_t>(totalHeight);
    CommitImageDescription(page, kept);
    return ComputeDataTotal(page, mode);
}

int32_t OpenPageByPageObject(ZamPdfPage* page, int32_t pageNumber, int32_t mode) {
    int32_t objectNumber = 0;
    int32_t result = ArrayElement(page->document->pageList, pageNumber, &objectNumber);
    if (result != 0) return result;
    result = ReadPageObject(page, objectNumber);
    if (result != 0) return result;
    return LocateDrawnImages(page, objectNumber, mode);
}

// Where image number (from 1) of the every-image mode lies: its page number and its index among
// the images that page draws.
bool FindCountedImage(const ZamPdfDoc* document, int32_t number, int32_t* pageNumber, int32_t* index) {
    const int32_t pages = ArrayTagLastIndex(document->pageList);
    for (int32_t p = 1; p <= pages; ++p) {
        const int32_t count = document->drawnCounts[p];
        if (number <= count) {
            *pageNumber = p;
            *index = number - 1;
            return true;
        }
        number -= count;
    }
    return false;
}

// The buffers one page's walk leaves in the page's fields.
void ReleaseWalkBuffers(PageReading& reading) {
    for (void* block : {static_cast<void*>(reading.contentRaw), static_cast<void*>(reading.contentData),
                        static_cast<void*>(reading.contentList), static_cast<void*>(reading.xobjectList),
                        static_cast<void*>(reading.imageOffsets), static_cast<void*>(reading.imageLengths),
                        static_cast<void*>(reading.stackedParts)}) {
        MemFree(block);
    }
    reading = PageReading{};
}

int32_t OpenPageByImage(ZamPdfPage* page, int32_t pageNumber) {
    ZamPdfDoc* document = page->document;
    int32_t result = CountDrawnImages(document);
    if (result != 0) return result;
    int32_t drawnPage = 0, index = 0, pageObject = 0;
    if (!document->drawnCounts || !FindCountedImage(document, pageNumber, &drawnPage, &index)) {
        return ZAMPDF_ERR_PAGE_NUMBER;
    }
    result = ArrayElement(document->pageList, drawnPage, &pageObject);
    if (result != 0) return result;
    result = ReadPageObject(page, pageObject);
    if (result != 0) return result;
    std::vector<DrawnImage> drawn;
    result = FindDrawnImages(page, pageObject, drawn);
    if (result != 0) return result;
    if (static_cast<size_t>(index) >= drawn.size()) return ZAMPDF_ERR_FORMAT;
    const DrawnImage& image = drawn[static_cast<size_t>(index)];
    page->reading.drawnImages = static_cast<int32_t>(drawn.size());
    page->orientation = DrawnOrientation(page, image.matrix);
    page->reading.inlineImage = false;
    result = AllocateDrawnSlots(page, 1);
    if (result != 0) return result;
    ImageDescription record{};
    SetDrawnMatrix(page, image.placed ? image.matrix : nullptr);
    result = image.inlineImage ? ReadInlineImage(page, image, 0, true, record)
                               : ReadImageXObject(page, image.objectNumber, 0, record);
    if (result != 0) return result;
    CommitImageDescription(page, record);
    return ComputeDataTotal(page, ZAMPDF_IMAGE_MODE_EVERY_IMAGE);
}

}  // namespace

int32_t CountDrawnImages(ZamPdfDoc* document) {
    // A document being written, or one with no file read, has no content to walk.
    if (document->drawnCounts || document->created || document->fileLength <= 0) return 0;
    int32_t mode = 0;
    ZamTag* tag = TagListFind(document->tags, ZAMPDF_TAG_IMAGE_MODE);
    if (!tag || TagGetValue(tag, &mode) < 0 || mode != ZAMPDF_IMAGE_MODE_EVERY_IMAGE) return 0;
    const int32_t pages = ArrayTagLastIndex(document->pageList);
    auto* counts = static_cast<int32_t*>(MemAlloc(sizeof(int32_t) * (static_cast<size_t>(pages) + 1), kMemZero));
    if (!counts) return ZAMPDF_ERR_MEMORY;
    int64_t total = 0;
    ZamPdfPage scratch{};
    scratch.document = document;
    std::vector<DrawnImage> drawn;
    for (int32_t p = 1; p <= pages; ++p) {
        int32_t pageObject = 0;
        int32_t result = ArrayElement(document->pageList, p, &pageObject);
        // The page object's reads allocate through operator new too: the table and the walk's
        // buffers go with memory running out there.
        try {
            if (result == 0) result = ReadPageObject(&scratch, pageObject);
            if (result == 0) result = FindDrawnImages(&scratch, pageObject, drawn);
        } catch (const std::bad_alloc&) {
            result = ZAMPDF_ERR_MEMORY;
        }
        ReleaseWalkBuffers(scratch.reading);
        if (result == ZAMPDF_ERR_MEMORY) {
            MemFree(counts);
            return result;
        }
        counts[p] = result != 0 ? 1 : static_cast<int32_t>(drawn.size() < INT32_MAX ? drawn.size() : INT32_MAX);
        total += counts[p];
    }
    document->drawnCounts = counts;
    document->drawnTotal = total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
    return 0;
}

int32_t DescribeImage(ZamPdfPage* page, PdfStream& stream, int32_t index, ImageDescription& record) {
    int32_t result = ReadImageFilter(stream, record);
    if (result == ZAMPDF_ERR_COLOR_SPACE) RefuseFilterChain(page, stream);
    if (result == 0) result = ReadImageWidth(stream, record);
    if (result == 0) result = ReadImageHeight(stream, record);
    if (result == 0) {
        const PageReading& reading = page->reading;
        // Along each of the image's axes, its samples over the length the content draws it at;
        // where the drawing is not known, the image's samples across the page box.
        const int32_t fromBox =
            ComputeResolution(reading.boxWidth, reading.boxHeight, page->orientation, record.width, record.height);
        const double* m = reading.drawnMatrix;
        record.resolution = reading.drawnKnown ? ResolutionAlong(record.width, std::hypot(m[0], m[1]), fromBox) : fromBox;
        record.verticalResolution =
            reading.drawnKnown ? ResolutionAlong(record.height, std::hypot(m[2], m[3]), fromBox) : fromBox;
    }
    // JPEG 2000 data carries its bits and its colour itself: the dictionary may leave them out.
    const bool jpx = result == 0 && record.filterKind == kFilterJpx;
    const bool jpxBits = jpx && !stream.find("/BitsPerComponent") && !stream.find("/BPC") && !stream.find("/ImageMask") &&
                         !stream.find("/IM");
    const bool jpxColour = jpx && !stream.find("/ColorSpace") && !stream.find("/CS");
    if (result == 0 && !jpxBits) result = ReadImageBits(stream, record);
    if (jpxBits) record.imageMask = false;
    if (result == 0) result = ReadImageDecode(page, stream);
    if (result == 0) result = ReadColorSpace(page, stream, record);
    if (result == 0) result = ReadDataLocation(page, stream, index, record.dataEncoding);
    if (result == 0 && (jpxBits || jpxColour))
        result = ReadJpxDescription(page, stream, index, jpxBits, jpxColour, record);
    if (result == 0) result = CheckDecodeParameters(record);
    return result;
}

void CommitImageDescription(ZamPdfPage* page, const ImageDescription& record) {
    page->width = record.width;
    page->height = record.height;
    page->bitsPerSample = record.bitsPerSample;
    page->samplesPerPixel = record.samplesPerPixel;
    page->reading.dataEncoding = record.dataEncoding;
    page->filterKind = record.filterKind;
    page->resolution = record.resolution;
    page->verticalResolution = record.verticalResolution;
    page->imageMask = record.imageMask;
    page->predictor = record.predictor;
    page->t4Options = record.t4Options;
    page->blackIs1 = record.blackIs1;
    SetRemovedStages(page, record);
}

int32_t OpenPageForReading(ZamPdfPage* page, int32_t pageNumber) {
    ZamPdfDoc* document = page->document;
    if (!document->pdfDocument) return ZAMPDF_ERR_FORMAT;
    ZamTag* modeTag = TagListFind(document->tags, ZAMPDF_TAG_IMAGE_MODE);
    int32_t mode = 0;
    if (!modeTag || TagGetValue(modeTag, &mode) < 0) return ZAMPDF_ERR_FORMAT;
    if (mode < ZAMPDF_IMAGE_MODE_FIRST || mode > ZAMPDF_IMAGE_MODE_EVERY_IMAGE) return ZAMPDF_ERR_FORMAT;
    // An object that could not be read for want of memory makes the open fail as it would for
    // a damaged one: that failure is one of memory.
    const uint32_t exhausted = MemExhaustedCount();
    int32_t result = AttachReadState(page);
    if (result != 0) return result;
    // The object reads below move the file without the tracked position knowing, and the reads
    // through the tracked file among them (an ASCII85 image's end, an AES stream's length) must
    // really seek: whatever position an earlier delivery or reset left is not where the file is.
    document->position = -1;
    {
        // The page, its content stream and its image dictionaries are small objects, often close
        // together.
        PdfReadAhead readAhead(document->pdfDocument->file());
        result = readAhead.result();
        try {
            if (result == 0)
                result = mode == ZAMPDF_IMAGE_MODE_EVERY_IMAGE ? OpenPageByImage(page, pageNumber)
                                                   : OpenPageByPageObject(page, pageNumber, mode);
        } catch (const std::bad_alloc&) {
            result = ZAMPDF_ERR_MEMORY;
        }
    }
    // The object reads have moved the file without the tracked position knowing: the next
    // transfer of page data must really seek.
    document->position = -1;
    if (result != 0) return MemExhaustedCount() != exhausted ? ZAMPDF_ERR_MEMORY : result;
    PageReadState* state = ReadStateOf(page);
    state->totalEncoded = page->reading.encodedRemaining;
    state->inlineLength = page->reading.contentLength;
    state->imageMode = mode;
    page->reading.dataSize = DeliveredSize(page, mode);
    page->reading.imageIndex = 0;
    page->reading.imageConsumed = 0;
    page->dataPosition = page->reading.imageOffsets[0];
    return 0;
}
