// Locating the image of a page opened for reading: its page object, then its image XObjects
// (one, or all stacked; each possibly wrapped in forms), an image XObject of the document (one
// image per page), or the first inline image of its content; and the description of an image
// stream in the page's fields.
#include "reader/PageImage.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "pdf/PdfDocument.h"
#include "pdf/PdfObjectAccess.h"
#include "pdf/PdfObjects.h"
#include "pdf/PdfObjectsParser.h"
#include "reader/ContentMatrix.h"
#include "reader/FormImages.h"
#include "reader/ImageFilter.h"
#include "reader/ImageProperties.h"
#include "reader/InlineImage.h"
#include "reader/Orientation.h"
#include "reader/PageObject.h"
#include "reader/PageReadState.h"
#include "zampdf.h"

namespace {

enum : int32_t { kModeFirstImage = 0, kModeStacked = 1, kModeImagePerPage = 2 };

PdfDocument& PdfDoc(ZamPdfPage* page) { return *page->document->pdfDocument; }

// Element index of an array tag; 0 when it cannot be read.
int32_t ArrayElement(ZamTag* tag, int32_t index, int32_t* value) {
    *value = 0;
    if (!tag) return ZAMPDF_ERR_FORMAT;
    int32_t result = TagGetValues(tag, index, ZAM_LONG, 1, value);
    return result < 0 ? result : 0;
}

int32_t ReadImageXObject(ZamPdfPage* page, int32_t objectNumber, int32_t index, ImageDescription& record) {
    PdfObjectsParser parser(&PdfDoc(page));
    parser.setDepth(-1);
    PdfStream* stream = As<PdfStream>(parser.resolve(objectNumber));
    if (!stream) return ZAMPDF_ERR_FORMAT;
    int32_t number = objectNumber;
    int32_t result = FindFormImage(page, stream, number, index == 0);
    if (result != 0) return result;
    // The data is read, and decrypted, as the image's own.
    page->reading.xobjectList[index] = number;
    result = DescribeImage(page, *stream, index, record);
    parser.clearStore();
    return result;
}

// The encoded bytes to deliver: every image's in stacked mode, the first one's otherwise. The
// sum must stay a 32-bit count.
int32_t ComputeDataTotal(ZamPdfPage* page, int32_t mode) {
    int64_t total = 0;
    int32_t slots = mode == kModeStacked ? page->reading.xobjectCount : 1;
    for (int32_t i = 0; i < slots; ++i) {
        if (page->reading.imageLengths[i] > 0) total += page->reading.imageLengths[i];
    }
    if (total > INT32_MAX) return ZAMPDF_ERR_FORMAT;
    page->reading.encodedRemaining = static_cast<int32_t>(total);
    return 0;
}

int32_t LocateXObjectImages(ZamPdfPage* page, int32_t mode) {
    int32_t result = OrientationPass(page);
    if (result != 0) return result;
    ImageDescription kept{};
    int64_t totalHeight = 0;
    for (int32_t i = 0; i < page->reading.xobjectCount; ++i) {
        ImageDescription record{};
        result = ReadImageXObject(page, page->reading.xobjectList[i], i, record);
        if (result != 0) {
            // A failing image is skipped: its slot delivers nothing.
            page->reading.imageOffsets[i] = 0;
            page->reading.imageLengths[i] = 0;
            continue;
        }
        totalHeight += record.height;
        record.height = 0;
        if (i == 0) {
            kept = record;
            if (mode == kModeFirstImage) break;
        } else if (!SameDescription(kept, record)) {
            result = ZAMPDF_ERR_FORMAT;
            break;
        }
    }
    if (result != 0) return result;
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
    return page->reading.inlineImage ? LocateInlineImage(page) : LocateXObjectImages(page, mode);
}

int32_t OpenPageByImage(ZamPdfPage* page, int32_t pageNumber) {
    int32_t pageObject = 0, imageObject = 0;
    int32_t result = ArrayElement(page->document->imagePageList, pageNumber, &pageObject);
    if (result == 0) result = ArrayElement(page->document->imageList, pageNumber, &imageObject);
    if (result != 0) return result;
    result = ReadPageObject(page, pageObject);
    if (result != 0) return result;
    // The page's own image list is replaced by this one image.
    page->reading.inlineImage = false;
    page->reading.xobjectCount = 1;
    if (!ReplacePageList(page->reading.xobjectList, 2)) return ZAMPDF_ERR_MEMORY;
    page->reading.xobjectList[0] = imageObject;
    result = OrientationPass(page);
    if (result != 0) return result;
    ImageDescription record{};
    result = ReadImageXObject(page, imageObject, 0, record);
    if (result != 0) return result;
    CommitImageDescription(page, record);
    return ComputeDataTotal(page, kModeImagePerPage);
}

}  // namespace

int32_t DescribeImage(ZamPdfPage* page, PdfStream& stream, int32_t index, ImageDescription& record) {
    int32_t result = ReadImageFilter(stream, record);
    if (result == 0) result = ReadImageWidth(stream, record);
    if (result == 0) result = ReadImageHeight(stream, record);
    if (result == 0) {
        const PageReading& reading = page->reading;
        record.resolution =
            ComputeResolution(reading.boxWidth, reading.boxHeight, page->orientation, record.width, record.height);
        // An image under an inch is put on a page of one inch square (72 x 72 points) and drawn at
        // its size inside it: the box says nothing of its resolution, the drawn rows do.
        if (reading.boxWidth == 72 && reading.boxHeight == 72 && reading.drawnWidth > 0 && reading.drawnWidth != 72) {
            const double resolution = std::ceil(72.0 * record.width / reading.drawnWidth * (1 - 1e-9));
            if (resolution > 0 && resolution <= INT32_MAX) record.resolution = static_cast<int32_t>(resolution);
        }
        result = ReadImageBits(stream, record);
    }
    if (result == 0) result = ReadImageDecode(page, stream);
    if (result == 0) result = ReadColorSpace(page, stream, record);
    if (result == 0) result = ReadDataLocation(page, stream, index, record.dataEncoding);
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
    page->imageMask = record.imageMask;
    page->predictor = record.predictor;
    page->t4Options = record.t4Options;
    page->blackIs1 = record.blackIs1;
}

int32_t OpenPageForReading(ZamPdfPage* page, int32_t pageNumber) {
    ZamPdfDoc* document = page->document;
    if (!document->pdfDocument) return ZAMPDF_ERR_FORMAT;
    ZamTag* modeTag = TagListFind(document->tags, ZAMPDF_TAG_IMAGE_MODE);
    int32_t mode = 0;
    if (!modeTag || TagGetValue(modeTag, &mode) < 0) return ZAMPDF_ERR_FORMAT;
    if (mode < kModeFirstImage || mode > kModeImagePerPage) return ZAMPDF_ERR_FORMAT;
    int32_t result = AttachReadState(page);
    if (result != 0) return result;
    {
        // The page, its content stream and its image dictionaries are small objects, often close
        // together.
        PdfReadAhead readAhead(document->pdfDocument->file());
        result = readAhead.result();
        try {
            if (result == 0)
                result = mode == kModeImagePerPage ? OpenPageByImage(page, pageNumber)
                                                   : OpenPageByPageObject(page, pageNumber, mode);
        } catch (const std::bad_alloc&) {
            result = ZAMPDF_ERR_MEMORY;
        }
    }
    // The object reads have moved the file without the tracked position knowing: the next
    // transfer of page data must really seek.
    document->position = -1;
    if (result != 0) return result;
    PageReadState* state = ReadStateOf(page);
    state->totalEncoded = page->reading.encodedRemaining;
    state->inlineLength = page->reading.contentLength;
    state->imageMode = mode;
    page->reading.imageIndex = 0;
    page->reading.imageConsumed = 0;
    page->dataPosition = page->reading.imageOffsets[0];
    return 0;
}
