// Page writing: the image XObject with the host's compressed data, its length, the palette of an
// Indexed image, then at close the final image dictionary, the page object and its content.
#include <cstdio>
#include <cstring>

#include "handle/DocumentHandle.h"
#include "handle/PageHandle.h"
#include "pdf/PdfDocument.h"
#include "support/IOLayer.h"
#include "writer/ArchivalOutput.h"
#include "writer/ImageDictionary.h"
#include "writer/PageWriter.h"
#include "writer/OutputBuffer.h"
#include "writer/OutputText.h"
#include "writer/PagePlacement.h"
#include "handle/PageTables.h"

namespace {

constexpr size_t kDictionarySize = 512;

const char kStreamEnd[] = "\nendstream\nendobj\n";

// Defaults of a page opened for writing: a letter page at 300 dpi, bilevel, CCITT Group 4.
constexpr int32_t kDefaultWidth = 2550;
constexpr int32_t kDefaultHeight = 3300;
constexpr int32_t kDefaultResolution = 300;

int32_t PageTagValue(ZamPdfPage* page, int32_t id, int32_t* value) {
    ZamTag* tag = TagListFind(page->tags, id);
    if (!tag) return ZAMPDF_ERR_FORMAT;
    return TagGetValue(tag, value);
}

struct ImageToWrite {
    int32_t width, height, samplesPerPixel, bitsPerSample, compression, photometric, resolution, orientation;
};

// The width, height, samples per pixel, bits per sample, compression, photometric, resolution
// and orientation tags; the first one that cannot be read fails.
int32_t ReadImageToWrite(ZamPdfPage* page, ImageToWrite& a) {
    struct Field {
        int32_t id;
        int32_t* value;
    };
    const Field fields[] = {{ZAMPDF_TAG_WIDTH, &a.width},
                            {ZAMPDF_TAG_HEIGHT, &a.height},
                            {ZAMPDF_TAG_SAMPLES_PER_PIXEL, &a.samplesPerPixel},
                            {ZAMPDF_TAG_BITS_PER_SAMPLE, &a.bitsPerSample},
                            {ZAMPDF_TAG_COMPRESSION, &a.compression},
                            {ZAMPDF_TAG_PHOTOMETRIC, &a.photometric},
                            {ZAMPDF_TAG_X_RESOLUTION, &a.resolution},
                            {ZAMPDF_TAG_ORIENTATION, &a.orientation}};
    for (const Field& field : fields) {
        int32_t result = PageTagValue(page, field.id, field.value);
        if (result < 0) return result;
    }
    return 0;
}

// The vertical resolution (ZAMPDF_TAG_Y_RESOLUTION); 0, meaning the horizontal one serves both
// axes, when the page has none.
int32_t VerticalResolution(ZamPdfPage* page) {
    int32_t value = 0;
    if (PageTagValue(page, ZAMPDF_TAG_Y_RESOLUTION, &value) < 0) return 0;
    return value;
}

// The predictor of LZW and Flate data (ZAMPDF_TAG_PREDICTOR); ZAMPDF_PREDICTOR_NONE when the page
// has none.
int32_t PredictorOf(ZamPdfPage* page) {
    int32_t value = ZAMPDF_PREDICTOR_NONE;
    if (PageTagValue(page, ZAMPDF_TAG_PREDICTOR, &value) < 0 || value < ZAMPDF_PREDICTOR_NONE) return ZAMPDF_PREDICTOR_NONE;
    return value;
}

bool IsPngPredictor(int32_t predictor) { return predictor >= ZAMPDF_PREDICTOR_PNG && predictor <= 15; }

// Whether the attributes of a first write can make an image of the fixed layout: sizes the
// eight-character fields hold, samples and bits a PDF image has, a resolution that is not
// negative, a predictor only on LZW and Flate data, rows drawn at least a point wide, and a
// page box and content matrix within the 32-bit numbers they are written with.
bool MakesAnImage(const ImageToWrite& a, int32_t verticalResolution, int32_t predictor) {
    constexpr int32_t kLargestSide = 99999999;
    if (a.width < 1 || a.width > kLargestSide || a.height < 1 || a.height > kLargestSide) return false;
    if (a.samplesPerPixel < 1 || a.samplesPerPixel > 4) return false;
    if (a.bitsPerSample != 1 && a.bitsPerSample != 2 && a.bitsPerSample != 4 && a.bitsPerSample != 8 &&
        a.bitsPerSample != 16)
        return false;
    if (a.resolution < 0 || verticalResolution < 0) return false;
    if (predictor != ZAMPDF_PREDICTOR_NONE) {
        const bool predicted = a.compression == ZAMPDF_COMPRESSION_LZW || a.compression == ZAMPDF_COMPRESSION_FLATE;
        if (!predicted || (predictor != ZAMPDF_PREDICTOR_HORIZONTAL && !IsPngPredictor(predictor))) return false;
    }
    // The height may still change before the close (a scanner learns it after the data); the
    // width is that of the rows being written.
    if (WidthUnderAPoint(a.width, a.resolution)) return false;
    return PlacementFits(PlacePage(a.width, a.height, a.resolution, verticalResolution, a.orientation));
}

int32_t TemplateOf(const ZamPdfPage* page) {
    return ChooseImageTemplate(page->writing.compression, page->samplesPerPixel, page->bitsPerSample, page->photometric);
}

// The /DecodeParms of predicted data: the predictor, and the row layout it works on as the
// image dictionary describes it (an Indexed image has one colour index a pixel).
ImagePrediction PredictionOf(const ZamPdfPage* page, int32_t templateNumber) {
    ImagePrediction prediction{};
    if (page->predictor == ZAMPDF_PREDICTOR_NONE || page->predictor == 0) return prediction;
    prediction.predictor = page->predictor;
    prediction.colors = TemplateHasPalette(templateNumber) ? 1 : page->samplesPerPixel > 1 ? 3 : 1;
    prediction.bitsPerComponent = TemplateBitsPerComponent(templateNumber);
    return prediction;
}

// The provisional image dictionary, written before the first data. Nothing is written, and the
// page stays without image, when the compression has no filter here.
int32_t StartImageObject(ZamPdfPage* page) {
    ZamPdfDoc* document = page->document;
    ImageToWrite a{};
    int32_t result = ReadImageToWrite(page, a);
    if (result < 0) return result;
    const int32_t templateNumber = ChooseImageTemplate(a.compression, a.samplesPerPixel, a.bitsPerSample, a.photometric);
    if (templateNumber == 0) return ZAMPDF_ERR_FORMAT;
    if (!ArchivalAllowsCompression(document->archival.level, a.compression)) return ZAMPDF_ERR_RANGE;
    const int32_t predictor = PredictorOf(page);
    if (!MakesAnImage(a, VerticalResolution(page), predictor)) return ZAMPDF_ERR_RANGE;
    page->predictor = predictor;
    page->resolution = a.resolution;
    page->width = a.width;
    page->height = a.height;
    page->samplesPerPixel = a.samplesPerPixel;
    page->bitsPerSample = a.bitsPerSample;
    page->photometric = a.photometric;
    page->writing.compression = a.compression;
    document->modified = true;

    // The image starts at the end of the file as it is now, which pages closed since this one
    // was opened (or the header of a document opened since) have moved.
    result = IOSeek(document, document->fileLength, 0);
    if (result < 0) return result;
    page->dataPosition = document->fileLength;
    const int32_t imageObject = document->nextObjectNumber;
    char dictionary[kDictionarySize];
    int32_t length = FormatImageDictionary(dictionary, sizeof(dictionary), templateNumber, imageObject,
                                           document->pageCount, page->width, page->height,
                                           PredictionOf(page, templateNumber));
    if (length < 0 || static_cast<size_t>(length) >= sizeof(dictionary)) return ZAMPDF_ERR_FORMAT;
    document->pdfDocument->xref().entry(imageObject) = document->position;
    result = WriteBytes(document, dictionary, length);
    if (result < 0) return result;
    page->writing.provisionalIndex = document->pageCount;
    // Only a complete dictionary makes the page one with an image: the close then finds the
    // image object where it expects it.
    page->writing.imageStarted = true;
    page->dataPosition = document->position;
    ++document->nextObjectNumber;
    return 0;
}

// Whether another page of the document has an image stream open: the file can hold one at a
// time, since each page's objects follow its data.
bool AnotherImageIsOpen(const ZamPdfPage* page) {
    PageLinks* head = &page->document->openPages;
    for (PageLinks* link = head->next; link != head; link = link->next) {
        const ZamPdfPage* other = PageFromLinks(link);
        if (other != page && other->writing.imageStarted) return true;
    }
    return false;
}


// The palette from ZAMPDF_TAG_COLOR_MAP: element p * m + j is colour j of plane p, its high byte
// kept.
void LoadPalette(ZamPdfPage* page) {
    ZamTag* tag = TagListFind(page->tags, ZAMPDF_TAG_COLOR_MAP);
    int32_t count = 0;
    if (!tag || TagGetCount(tag, &count) < 0 || count % 3 != 0) return;
    const int32_t perPlane = count / 3;
    const int32_t colors = perPlane < 256 ? perPlane : 256;
    if (colors == 0) return;
    uint16_t plane[256];
    for (int32_t p = 0; p < 3; ++p) {
        if (TagGetValues(tag, p * perPlane, ZAM_SHORT, colors, plane) < 0) return;
        for (int32_t j = 0; j < colors; ++j) page->document->colorMap[j * 3 + p] = static_cast<uint8_t>(plane[j] >> 8);
    }
}

// Tags read again at close; a tag that cannot be read keeps the value the page has.
void RereadPageTags(ZamPdfPage* page) {
    int32_t value = 0;
    if (PageTagValue(page, ZAMPDF_TAG_WIDTH, &value) >= 0) page->width = value;
    if (PageTagValue(page, ZAMPDF_TAG_HEIGHT, &value) >= 0) page->height = value;
    if (PageTagValue(page, ZAMPDF_TAG_SAMPLES_PER_PIXEL, &value) >= 0) page->samplesPerPixel = value;
    if (PageTagValue(page, ZAMPDF_TAG_BITS_PER_SAMPLE, &value) >= 0) page->bitsPerSample = value;
    if (PageTagValue(page, ZAMPDF_TAG_PHOTOMETRIC, &value) >= 0) page->photometric = value;
    if (PageTagValue(page, ZAMPDF_TAG_COMPRESSION, &value) >= 0) page->writing.compression = value;
    if (PageTagValue(page, ZAMPDF_TAG_X_RESOLUTION, &value) >= 0) page->resolution = value;
}

const char* ProcSetOf(const ZamPdfPage* page) {
    if (page->photometric == ZAMPDF_PHOTOMETRIC_PALETTE) return "/ImageI";
    if (page->samplesPerPixel > 1) return "/ImageC";
    return "/ImageB";
}

// What the first write made of the page: its image object and the dictionary it started with.
// These attributes decide which objects that write and the close have made: the palette exists
// exactly when the photometric interpretation was 3 then.
struct FirstWrite {
    int32_t imageObject;
    int32_t templateNumber;
    bool withPalette;
    int32_t width, height, resolution;
};

FirstWrite FirstWriteOf(const ZamPdfPage* page) {
    return {page->document->nextObjectNumber - 1,
            TemplateOf(page),
            page->photometric == ZAMPDF_PHOTOMETRIC_PALETTE,
            page->width,
            page->height,
            page->resolution};
}

// Ends the image stream after its data and gathers its length object.
void AddImageLength(ZamPdfPage* page, OutputBuffer& out) {
    ZamPdfDoc* document = page->document;
    out.text(kStreamEnd);
    const int32_t lengthObject = document->nextObjectNumber;
    document->pdfDocument->xref().entry(lengthObject) = out.position();
    out.format("%d 0 obj\n%ld\nendobj\n", lengthObject, static_cast<long>(page->writing.bytesWritten));
    ++document->nextObjectNumber;
}

// The palette stream of an Indexed image: the colour map as the host's ZAMPDF_TAG_COLOR_MAP gives
// it now.
void AddPalette(ZamPdfPage* page, OutputBuffer& out) {
    ZamPdfDoc* document = page->document;
    const int32_t paletteObject = document->nextObjectNumber;
    const int32_t paletteLength = page->bitsPerSample == 4 ? 48 : 768;
    LoadPalette(page);
    document->pdfDocument->xref().entry(paletteObject) = out.position();
    out.format("%d 0 obj\n<</Length %d>>\nstream\n", paletteObject, paletteLength);
    out.bytes(document->colorMap, paletteLength);
    out.text(kStreamEnd);
    ++document->nextObjectNumber;
}

// The final dictionary goes over the provisional one. Its fixed-width fields give it the same
// length; should the host have changed an attribute that lengthens or shortens it, or made the
// compression one without a filter, the provisional dictionary, complete and true to the data,
// stays. A final dictionary of the same bytes would change nothing in the file and is not
// written at all; one that differs is written after what the buffer has gathered, and the file
// position comes back to the end of that.
int32_t RewriteImageDictionary(ZamPdfPage* page, const FirstWrite& first, OutputBuffer& out) {
    ZamPdfDoc* document = page->document;
    char provisional[kDictionarySize], final[kDictionarySize];
    const int32_t imageIndex = document->pageCount;
    int32_t provisionalLength =
        FormatImageDictionary(provisional, sizeof(provisional), first.templateNumber, first.imageObject,
                              page->writing.provisionalIndex, first.width, first.height,
                              PredictionOf(page, first.templateNumber));
    int32_t finalLength = FormatImageDictionary(final, sizeof(final), TemplateOf(page), first.imageObject, imageIndex,
                                                page->width, page->height, PredictionOf(page, TemplateOf(page)));
    if (finalLength <= 0 || finalLength != provisionalLength || static_cast<size_t>(finalLength) >= sizeof(final))
        return 0;
    if (!ArchivalAllowsCompression(document->archival.level, page->writing.compression)) return 0;
    if (std::memcmp(provisional, final, static_cast<size_t>(finalLength)) == 0) return 0;
    int32_t imageOffset = 0;
    if (document->pdfDocument->xref().offsetOf(first.imageObject, imageOffset) < 0) return 0;
    int32_t result = out.flush();
    if (result < 0) return result;
    // The tracked position, when known, is where the file stands; only an unknown one is asked.
    const int32_t here = document->position >= 0 ? document->position : IOSeek(document, 0, 1);
    if (here < 0) return here;
    result = IOSeek(document, imageOffset, 0);
    if (result >= 0) result = WriteBytes(document, final, finalLength);
    if (result >= 0) result = IOSeek(document, here, 0);
    return result < 0 ? result : 0;
}

// Enters page object Q into the page lists and tables as the open mode asks; a page opened
// unlisted enters none.
int32_t EnterPageLists(ZamPdfPage* page, int32_t pageObject) {
    ZamPdfDoc* document = page->document;
    const uint32_t mode = document->writeMode;
    if (mode & ZAMPDF_PAGE_INSERT) return InsertPage(document, page->pageNumber, pageObject);
    if (mode & ZAMPDF_PAGE_REPLACE) {
        return page->pageNumber > document->pageTable.count ? InsertPage(document, page->pageNumber, pageObject)
                                                            : ReplacePage(document, page->pageNumber, pageObject);
    }
    return 0;
}

// The page object Q, then its content stream Q + 1 with the length object Q + 2; a new document
// reserves Q + 3 for the page-tree root with its first page.
void AddPageObjects(ZamPdfPage* page, const FirstWrite& first, int32_t pageObject, int32_t orientation,
                    OutputBuffer& out) {
    ZamPdfDoc* document = page->document;
    PdfXref& xref = document->pdfDocument->xref();
    const int32_t imageIndex = document->pageCount;
    xref.entry(pageObject) = out.position();
    bool rootReserved = false;
    if (document->pagesObject == 0) {
        document->pagesObject = pageObject + 3;
        document->newPagesTree = true;
        rootReserved = true;
    }
    const int32_t contentObject = pageObject + 1;
    // The numbers of this page are taken now, so that a write failing later never lets a later
    // object reuse them.
    document->nextObjectNumber = rootReserved ? document->pagesObject + 1 : contentObject + 2;

    PagePlacement placement =
        PlacePage(page->width, page->height, page->resolution, VerticalResolution(page), orientation);
    // Attributes changed after the first write that no longer fit the page's numbers: the size
    // and horizontal resolution of the first write, which did, place the page.
    if (!PlacementFits(placement)) placement = PlacePage(first.width, first.height, first.resolution, orientation);
    char numbers[8][26];
    const int64_t lengths[8] = {placement.boxWidth, placement.boxHeight, placement.matrix[0], placement.matrix[1],
                                placement.matrix[2], placement.matrix[3], placement.matrix[4], placement.matrix[5]};
    for (int i = 0; i < 8; ++i) FormatPoints(lengths[i], numbers[i], sizeof(numbers[i]));
    out.format("%d 0 obj\n<</Type /Page\n/Parent %d 0 R\n/Resources<</XObject<</Im%08d %d 0 R>>\n"
               "/ProcSet [ /PDF %s ]>>\n/MediaBox [ 0 0 %s %s ]\n/Contents %d 0 R\n>>\nendobj\n",
               pageObject, document->pagesObject, imageIndex, first.imageObject, ProcSetOf(page), numbers[0],
               numbers[1], contentObject);

    char content[256];
    int contentLength = std::snprintf(content, sizeof(content), "%s %s %s %s %s %s cm\n/Im%08d Do\n", numbers[2],
                                      numbers[3], numbers[4], numbers[5], numbers[6], numbers[7], imageIndex);
    xref.entry(contentObject) = out.position();
    out.format("%d 0 obj\n<</Length %d 0 R>>\nstream\n", contentObject, contentObject + 1);
    out.bytes(content, contentLength);
    out.text("endstream\nendobj\n");
    // The content's last line feed is the end of line before "endstream", not content.
    xref.entry(contentObject + 1) = out.position();
    out.format("%d 0 obj\n%ld\nendobj\n", contentObject + 1, static_cast<long>(contentLength - 1));
}

// The steps of the close after the image data: the image's length object, its palette, the
// final image dictionary, the page lists, then the page and its content. The objects are
// gathered in out, each recorded at the offset it will have once out is written.
int32_t GatherClosingObjects(ZamPdfPage* page, const FirstWrite& first, OutputBuffer& out) {
    AddImageLength(page, out);
    if (first.withPalette) AddPalette(page, out);
    RereadPageTags(page);
    // An image drawn under a point in its final size makes no page.
    if (DrawnUnderAPoint(page->width, page->height, page->resolution, VerticalResolution(page)))
        return ZAMPDF_ERR_RANGE;
    int32_t result = RewriteImageDictionary(page, first, out);
    if (result < 0) return result;
    // The output intent is chosen at the document's close from the colours its pages are drawn in.
    if (TemplateIsColour(first.templateNumber) || TemplateIsColour(TemplateOf(page)))
        page->document->archival.colourPages = true;

    // The orientation is read before the page enters the page lists, so that a page in the
    // lists always gets its page object.
    int32_t orientation = 1;
    result = PageTagValue(page, ZAMPDF_TAG_ORIENTATION, &orientation);
    if (result < 0) return result;
    const int32_t pageObject = page->document->nextObjectNumber;
    result = EnterPageLists(page, pageObject);
    if (result < 0) return result;
    AddPageObjects(page, first, pageObject, orientation, out);
    return 0;
}

// The close of a written page. Its closing objects go to the file in one write at the end of
// the data. Objects gathered before a later step fails are written all the same: they are
// complete, their offsets recorded and their numbers taken, as if each had been written at once.
int32_t FinishPage(ZamPdfPage* page) {
    const FirstWrite first = FirstWriteOf(page);
    int32_t result = IOSeek(page->document, page->dataPosition, 0);
    if (result < 0) return result;
    OutputBuffer out(page->document);
    try {
        result = GatherClosingObjects(page, first, out);
    } catch (...) {
        result = ZAMPDF_ERR_MEMORY;
    }
    const int32_t written = out.flush();
    return written < 0 ? written : result;
}

}  // namespace

int32_t OpenPageForWriting(ZamPdfPage* page, int32_t pageNumber, int32_t mode) {
    ZamPdfDoc* document = page->document;
    if (document->foreignFile) return ZAMPDF_ERR_FOREIGN_FILE;
    // A file opened for reading only would refuse the page's data and the document's finishing.
    if (document->readOnly) return ZAMPDF_ERR_RANGE;
    int32_t cut = CutIgnoredBytes(document);
    if (cut < 0) return cut;
    // The file is at its end when the last transfer ended there (a page closed, the header
    // written); after an open, a page read or a failed write the position is elsewhere or
    // unknown, and the seek finds the end.
    if (document->position < 0 || document->position != document->fileLength) IOSeek(document, 0, 2);
    if (pageNumber > document->pageCount || (mode & ZAMPDF_PAGE_INSERT)) ++document->pageCount;
    page->width = kDefaultWidth;
    page->height = kDefaultHeight;
    page->bitsPerSample = 1;
    page->samplesPerPixel = 1;
    page->photometric = ZAMPDF_PHOTOMETRIC_WHITE_IS_ZERO;
    page->filterKind = kFilterCcittG4;
    page->orientation = 1;
    page->resolution = kDefaultResolution;
    page->dataPosition = document->fileLength;
    document->writeMode = static_cast<uint32_t>(mode);
    document->modified = true;
    return 0;
}

int32_t WritePageData(ZamPdfPage* page, const void* data, int32_t length) {
    // A page opened for reading describes an image of the file; it has nothing to write.
    if (page->forReading) return ZAMPDF_ERR_FORMAT;
    if (length < 0 || (length > 0 && !data)) return ZAMPDF_ERR_RANGE;
    ZamPdfDoc* document = page->document;
    // A file that this driver did not write is never written to, whatever page the host holds.
    if (document->foreignFile) return ZAMPDF_ERR_FOREIGN_FILE;
    // Data of no bytes before any other starts no image: an image object appears only with data.
    if (!page->writing.imageStarted && length == 0) return 0;
    // Offsets and lengths are 32-bit: a file of this layout ends before 2 GiB, and data that
    // would pass that point finds the file full. The dictionary of a first write counts too.
    if (!page->writing.imageStarted && AnotherImageIsOpen(page)) return ZAMPDF_ERR_FORMAT;
    const int64_t start = page->writing.imageStarted ? page->dataPosition : document->fileLength;
    const int64_t header = page->writing.imageStarted ? 0 : static_cast<int64_t>(kDictionarySize);
    if (start + header + length > INT32_MAX ||
        int64_t{page->writing.bytesWritten} + length > INT32_MAX)
        return ZAMPDF_ERR_DISK_FULL;
    if (!page->writing.imageStarted) {
        int32_t result = StartImageObject(page);
        if (result < 0) return result;
    }
    int32_t result = IOSeek(document, page->dataPosition, 0);
    if (result < 0) return result;
    result = WriteBytes(document, data, length);
    if (result < 0) return result;
    page->dataPosition = document->position;
    page->writing.bytesWritten += length;
    return 0;
}

int32_t CloseWrittenPage(ZamPdfPage* page) {
    int32_t result = 0;
    if (page->writing.imageStarted) {
        try {
            result = FinishPage(page);
        } catch (...) {
            result = ZAMPDF_ERR_MEMORY;
        }
    }
    ReleasePage(page);
    return result;
}
