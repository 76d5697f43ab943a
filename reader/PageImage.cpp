// Locating the image of a page: the page object's content, media box, rotation and resources,
// then its image XObjects (one, or all stacked), an image XObject of the document (one image per
// page), or the first inline image of its content.
#include "reader/PageImage.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "handle/DocumentHandle.h"
#include "support/Memory.h"
#include "pdf/PdfContentsParser.h"
#include "pdf/PdfNumbers.h"
#include "pdf/PdfObjectAccess.h"
#include "pdf/PdfObjects.h"
#include "pdf/PdfObjectsParser.h"
#include "reader/ContentDecoder.h"
#include "reader/ImageDescription.h"
#include "reader/ImageFilter.h"
#include "reader/ImageProperties.h"
#include "reader/InheritedAttributes.h"
#include "reader/Orientation.h"
#include "reader/PageReadState.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfEncrypt.h"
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

int32_t* AllocateList(int32_t*& list, int32_t entries) {
    MemFree(list);
    list = static_cast<int32_t*>(MemAlloc(sizeof(int32_t) * static_cast<size_t>(entries < 1 ? 1 : entries), MEM_ZERO));
    return list;
}

// The object number an entry stands for: a reference's target, or a loaded object's own.
int32_t NumberOf(const PdfObject* value) {
    if (!value) return -1;
    if (const PdfReference* reference = As<PdfReference>(value)) return reference->getReferencedNumber();
    return value->getObjectNumber();
}

// The cipher of a stream decrypted whole in memory.
void PrepareCipher(ZamPdfPage* page, StreamCipher* cipher, int32_t objectNumber) {
    PrepareStreamCipher(cipher, PdfDoc(page), page->document, objectNumber, 0);
}

int32_t ReadPageContents(ZamPdfPage* page, const PdfDictionary& pageObject) {
    PdfObject* contents = pageObject.find("/Contents");
    if (!contents) return ZAMPDF_ERR_FORMAT;
    int32_t directNumber = NumberOf(contents);
    // A content stream's /Length may itself be a reference: the stream is loaded with them
    // resolved, or it cannot be read at all.
    PdfObjectsParser deep(&PdfDoc(page));
    deep.setDepth(-1);
    contents = ResolveOnce(deep, contents);
    if (contents->getType() == PdfTypeStream) {
        page->reading.contentCount = 1;
        if (!AllocateList(page->reading.contentList, 2)) return ZAMPDF_ERR_MEMORY;
        page->reading.contentList[0] = directNumber;
        return 0;
    }
    const PdfArray* array = As<PdfArray>(contents);
    if (!array) return ZAMPDF_ERR_FORMAT;
    if (array->getSize() > static_cast<size_t>(INT32_MAX / 8)) return ZAMPDF_ERR_FORMAT;
    page->reading.contentCount = static_cast<int32_t>(array->getSize());
    if (!AllocateList(page->reading.contentList, page->reading.contentCount + 1)) return ZAMPDF_ERR_MEMORY;
    for (int32_t i = 0; i < page->reading.contentCount; ++i) {
        int32_t number = NumberOf(array->getAt(static_cast<size_t>(i)));
        if (number < 0) return ZAMPDF_ERR_FORMAT;
        page->reading.contentList[i] = number;
    }
    return 0;
}

// A corner of a box as written, fractions kept (an exponent too); false for anything else.
bool CornerValue(const PdfObject* object, double* value) {
    const PdfValue* number = As<PdfValue>(object);
    return number && number->getText().size() <= 30 && ReadNumber(number->getText(), *value, kLibraryNumberForm);
}

int32_t ReadPageMediaBox(ZamPdfPage* page, PdfObjectsParser& parser, const PdfDictionary& pageObject) {
    // The entry of the page or of its nearest ancestor that has it.
    const PdfArray* array = As<PdfArray>(ResolveOnce(parser, FindInherited(parser, pageObject, "/MediaBox")));
    if (array && array->getSize() == 4) {
        getInt(array->getAt(2), page->reading.pageWidth);
        const int32_t result = getInt(array->getAt(3), page->reading.pageHeight);
        // Boxes are rarely whole points (A4 is 595.28 x 841.89) and need not start at 0 0.
        double corners[4];
        bool numbers = true;
        for (size_t k = 0; k < 4 && numbers; ++k) numbers = CornerValue(array->getAt(k), &corners[k]);
        page->reading.boxWidth = numbers ? std::fabs(corners[2] - corners[0]) : page->reading.pageWidth;
        page->reading.boxHeight = numbers ? std::fabs(corners[3] - corners[1]) : page->reading.pageHeight;
        return result;
    }
    page->reading.pageWidth = page->document->mediaWidth;
    page->reading.pageHeight = page->document->mediaHeight;
    page->reading.boxWidth = page->reading.pageWidth;
    page->reading.boxHeight = page->reading.pageHeight;
    return 0;
}

void ReadPageRotate(ZamPdfPage* page, PdfObjectsParser& parser, const PdfDictionary& pageObject) {
    PdfObject* rotate = ResolveOnce(parser, FindInherited(parser, pageObject, "/Rotate"));
    if (rotate) getInt(rotate, page->reading.rotate);
}

int32_t AllocateImageSlots(ZamPdfPage* page) {
    int32_t slots = page->reading.xobjectCount > page->reading.contentCount ? page->reading.xobjectCount : page->reading.contentCount;
    if (!AllocateList(page->reading.imageOffsets, slots)) return ZAMPDF_ERR_MEMORY;
    if (!AllocateList(page->reading.imageLengths, slots)) return ZAMPDF_ERR_MEMORY;
    return 0;
}

int32_t ReadPageResources(ZamPdfPage* page, PdfObjectsParser& parser, const PdfDictionary& pageObject) {
    PdfObject* resources = FindInherited(parser, pageObject, "/Resources");
    PdfObjectsParser deep(&PdfDoc(page));
    deep.setDepth(-1);
    resources = ResolveOnce(deep, resources);
    const PdfDictionary* resourceDictionary = As<PdfDictionary>(resources);
    const PdfDictionary* dictionary =
        resourceDictionary ? As<PdfDictionary>(ResolveOnce(deep, resourceDictionary->find("/XObject"))) : nullptr;
    if (!dictionary) {
        page->reading.inlineImage = true;
        page->reading.xobjectCount = 1;
        if (!AllocateList(page->reading.xobjectList, 2)) return ZAMPDF_ERR_MEMORY;
        page->reading.xobjectList[0] = page->reading.contentCount > 0 ? page->reading.contentList[0] : 0;
        return AllocateImageSlots(page);
    }
    if (dictionary->getSize() > static_cast<size_t>(INT32_MAX / 8)) return ZAMPDF_ERR_FORMAT;
    page->reading.inlineImage = false;
    page->reading.xobjectCount = static_cast<int32_t>(dictionary->getSize());
    if (!AllocateList(page->reading.xobjectList, page->reading.xobjectCount + 1)) return ZAMPDF_ERR_MEMORY;
    int32_t result = AllocateImageSlots(page);
    if (result != 0) return result;
    for (int32_t i = 0; i < page->reading.xobjectCount; ++i) {
        int32_t number = NumberOf(dictionary->getAt(static_cast<size_t>(i))->getValue());
        if (number < 0) result = ZAMPDF_ERR_FORMAT;
        page->reading.xobjectList[i] = number;
    }
    return result;
}

int32_t ReadPageObject(ZamPdfPage* page, int32_t objectNumber) {
    PdfObjectsParser parser(&PdfDoc(page));
    parser.setDepth(0);
    const PdfDictionary* pageObject = As<PdfDictionary>(parser.resolve(objectNumber));
    if (!pageObject) return ZAMPDF_ERR_FORMAT;
    int32_t result = ReadPageContents(page, *pageObject);
    if (result == 0) result = ReadPageMediaBox(page, parser, *pageObject);
    if (result == 0) ReadPageRotate(page, parser, *pageObject);
    if (result == 0) result = ReadPageResources(page, parser, *pageObject);
    return result;
}

int32_t ReadContentOrientation(ZamPdfPage* page, int32_t objectNumber, ContentTransform& transform) {
    PdfObjectsParser parser(&PdfDoc(page));
    parser.setDepth(-1);
    PdfStream* stream = As<PdfStream>(parser.resolve(objectNumber));
    if (!stream) return ZAMPDF_ERR_FORMAT;
    int32_t result = stream->loadData(PdfDoc(page).file());
    if (result != 0) return result;
    // The operators are read from the content as decoded and decrypted: stored bytes of a
    // compressed or encrypted stream say nothing about them. For a plain stream the two agree.
    auto* cipher = static_cast<StreamCipher*>(MemAlloc(sizeof(StreamCipher), 0));
    if (!cipher) return ZAMPDF_ERR_MEMORY;
    PrepareCipher(page, cipher, objectNumber);
    int32_t decoded = DecodeContent(page, *stream, cipher);
    MemFree(cipher);
    if (decoded == ZAMPDF_ERR_MEMORY) return decoded;
    // A content that cannot be decoded leaves the transformation as it was.
    if (decoded == 0) ScanContentTransform(page->reading.contentData, page->reading.contentLength, transform);
    return 0;
}

// The orientation is that of the transformation in force where the content first draws an
// XObject, over all its streams (one stream may set it and the next draw), turned by /Rotate:
// producers that flip the page's y axis first (mutool, cairo) or scale it (Ghostscript) draw an
// upright image with a first cm that alone would read as mirrored or as upright whatever follows.
// Every stream is still loaded and decoded, so that one that cannot be read fails the open.
int32_t OrientationPass(ZamPdfPage* page) {
    page->orientation = 1;
    ContentTransform transform;
    for (int32_t i = 0; i < page->reading.contentCount; ++i) {
        int32_t result = ReadContentOrientation(page, page->reading.contentList[i], transform);
        if (result != 0) return result;
    }
    const double* m = transform.matrix;
    page->orientation = ApplyPageRotate(OrientationFromValues(m[0], m[1], m[2], m[3]), page->reading.rotate);
    page->reading.drawnWidth = std::hypot(m[0], m[1]);
    return 0;
}

int32_t DescribeImage(ZamPdfPage* page, PdfStream& stream, int32_t index, ImageDescription& record) {
    int32_t result = ReadImageFilter(stream, record);
    if (result == 0) result = ReadImageWidth(stream, record);
    if (result == 0) result = ReadImageHeight(stream, record);
    if (result == 0) {
        record.resolution = ComputeResolution(page->reading.boxWidth, page->reading.boxHeight, page->orientation, record.width,
                                              record.height);
        // An image under an inch is put on a page of one inch square (72 x 72 points) and drawn at
        // its size inside it: the box says nothing of its resolution, the drawn rows do.
        if (page->reading.boxWidth == 72 && page->reading.boxHeight == 72 && page->reading.drawnWidth > 0 && page->reading.drawnWidth != 72) {
            const double resolution = std::ceil(72.0 * record.width / page->reading.drawnWidth * (1 - 1e-9));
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

// Forms nested deeper than this are not followed to an image.
constexpr int32_t kMaxFormNesting = 8;

bool HasSubtype(const PdfDictionary& dictionary, const char* subtype) {
    std::string name;
    return dictionary.getName("/Subtype", name) == 0 && name == subtype;
}

// The linear parts (a b c d) of two transformations applied one after the other: first, then
// second, as PDF composes matrices on row vectors.
void Compose(const double first[4], const double second[4], double out[4]) {
    const double a = first[0] * second[0] + first[1] * second[2];
    const double b = first[0] * second[1] + first[1] * second[3];
    const double c = first[2] * second[0] + first[3] * second[2];
    const double d = first[2] * second[1] + first[3] * second[3];
    out[0] = a;
    out[1] = b;
    out[2] = c;
    out[3] = d;
}

// The linear part of the transformation a content stream as decoded and decrypted is in where it
// first draws an XObject; the identity when it has no cm or cannot be decoded.
int32_t ContentMatrix(ZamPdfPage* page, PdfStream& stream, int32_t objectNumber, double out[4]) {
    out[0] = out[3] = 1;
    out[1] = out[2] = 0;
    auto* cipher = static_cast<StreamCipher*>(MemAlloc(sizeof(StreamCipher), 0));
    if (!cipher) return ZAMPDF_ERR_MEMORY;
    PrepareCipher(page, cipher, objectNumber);
    int32_t decoded = DecodeContent(page, stream, cipher);
    MemFree(cipher);
    if (decoded == ZAMPDF_ERR_MEMORY) return decoded;
    if (decoded == 0) {
        ContentTransform transform;
        ScanContentTransform(page->reading.contentData, page->reading.contentLength, transform);
        for (int k = 0; k < 4; ++k) out[k] = transform.matrix[k];
    }
    return 0;
}

// A form XObject's /Matrix (the identity when absent or not six numbers).
void FormMatrix(const PdfDictionary& form, double out[4]) {
    out[0] = out[3] = 1;
    out[1] = out[2] = 0;
    const PdfArray* array = As<PdfArray>(form.find("/Matrix"));
    if (!array || array->getSize() != 6) return;
    double values[4];
    for (size_t k = 0; k < 4; ++k) {
        const PdfValue* element = As<PdfValue>(array->getAt(k));
        if (!element) return;
        const std::string& text = element->getText();
        char* stop = nullptr;
        values[k] = std::strtod(text.c_str(), &stop);
        if (text.empty() || *stop != 0) return;
    }
    for (int k = 0; k < 4; ++k) out[k] = values[k];
}

// When the XObject is a form: the image it draws, the first image XObject of its own resources
// (through nested forms, the first form where it has no image), which stream and objectNumber
// then name. For the first image of the page the orientation comes from the page's, the forms'
// and their contents' matrices combined. 0, or ZAMPDF_ERR_FORMAT for a form without an image.
int32_t FindFormImage(ZamPdfPage* page, PdfStream*& stream, int32_t& objectNumber, bool first) {
    if (!HasSubtype(*stream, "/Form")) return 0;
    double total[4] = {1, 0, 0, 1};
    if (first && page->reading.contentCount > 0) {
        PdfObjectsParser contents(&PdfDoc(page));
        contents.setDepth(-1);
        if (PdfStream* content = As<PdfStream>(contents.resolve(page->reading.contentList[0]))) {
            int32_t result = ContentMatrix(page, *content, page->reading.contentList[0], total);
            if (result != 0) return result;
        }
    }
    for (int32_t level = 0;; ++level) {
        if (level == kMaxFormNesting) return ZAMPDF_ERR_FORMAT;
        if (first) {
            double matrix[4];
            FormMatrix(*stream, matrix);
            Compose(matrix, total, total);
            int32_t result = ContentMatrix(page, *stream, objectNumber, matrix);
            if (result != 0) return result;
            Compose(matrix, total, total);
        }
        const PdfDictionary* resources = As<PdfDictionary>(stream->find("/Resources"));
        const PdfDictionary* names = resources ? As<PdfDictionary>(resources->find("/XObject")) : nullptr;
        if (!names) return ZAMPDF_ERR_FORMAT;
        PdfStream* image = nullptr;
        PdfStream* form = nullptr;
        for (size_t i = 0; i < names->getSize() && !image; ++i) {
            PdfStream* candidate = As<PdfStream>(names->getAt(i)->getValue());
            if (!candidate) continue;
            if (HasSubtype(*candidate, "/Image")) {
                image = candidate;
            } else if (!form && HasSubtype(*candidate, "/Form")) {
                form = candidate;
            }
        }
        PdfStream* next = image ? image : form;
        if (!next || next->getObjectNumber() < 0) return ZAMPDF_ERR_FORMAT;
        stream = next;
        objectNumber = next->getObjectNumber();
        if (image) break;
    }
    if (first) page->orientation = ApplyPageRotate(OrientationFromValues(total[0], total[1], total[2], total[3]), page->reading.rotate);
    return 0;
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

int32_t ReadInlineImage(ZamPdfPage* page, int32_t objectNumber, ContentTransform& transform) {
    PdfObjectsParser parser(&PdfDoc(page));
    parser.setDepth(-1);
    PdfStream* content = As<PdfStream>(parser.resolve(objectNumber));
    if (!content) return ZAMPDF_ERR_FORMAT;
    PageReadState* state = ReadStateOf(page);
    PrepareCipher(page, &state->cipher, objectNumber);
    page->reading.contentInMemory = false;
    int32_t result = DecodeContent(page, *content, &state->cipher);
    if (result != 0) return result;
    // The image lies as the transformation in force at its BI, turned by /Rotate, like an XObject.
    ScanContentTransform(page->reading.contentData, page->reading.contentLength, transform);
    const double* m = transform.matrix;
    page->orientation = ApplyPageRotate(OrientationFromValues(m[0], m[1], m[2], m[3]), page->reading.rotate);
    page->reading.drawnWidth = std::hypot(m[0], m[1]);
    PdfContentsParser contents(&PdfDoc(page));
    std::unique_ptr<PdfStream> image(
        contents.findInlineImage(page->reading.contentData, static_cast<size_t>(page->reading.contentLength), content->getDataOffset()));
    if (!image) return ZAMPDF_ERR_FORMAT;
    ImageDescription record{};
    result = DescribeImage(page, *image, 0, record);
    if (result != 0) return result;
    CommitImageDescription(page, record);
    const int32_t length = static_cast<int32_t>(image->getData().size());
    if (page->reading.contentInMemory) {
        // Decoded or decrypted content: the image's bytes are those in memory; RunLength and the
        // text encodings are removed from them as from bytes in the file.
        auto* data = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(length) + 1, 0));
        if (!data) return ZAMPDF_ERR_MEMORY;
        if (length) std::memcpy(data, image->getData().data(), static_cast<size_t>(length));
        MemFree(page->reading.contentData);
        page->reading.contentData = data;
        page->reading.contentCursor = 0;
        page->reading.contentLength = length;
    }
    page->reading.imageLengths[0] = page->reading.dataEncoding == ENCODING_ASCII85 ? page->reading.imageLengths[0] : length;
    page->reading.encodedRemaining = page->reading.imageLengths[0];
    return 0;
}

int32_t LocateInlineImage(ZamPdfPage* page) {
    if (page->reading.contentCount < 1) return ZAMPDF_ERR_FORMAT;
    int32_t result = ZAMPDF_ERR_FORMAT;
    ContentTransform transform;
    transform.inlineDraws = true;
    for (int32_t i = 0; i < page->reading.contentCount; ++i) {
        page->orientation = 1;
        result = ReadInlineImage(page, page->reading.contentList[i], transform);
        if (result == 0) break;
    }
    return result;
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
    if (!AllocateList(page->reading.xobjectList, 2)) return ZAMPDF_ERR_MEMORY;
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
