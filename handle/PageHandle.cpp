// The page handle: its creation, its tags, the restart of its data delivery and its release.
#include "handle/PageHandle.h"

#include "handle/HandleRegistry.h"
#include "support/IOLayer.h"
#include "support/Memory.h"

namespace {

// Creates a tag, adds it to the page's list and sets element 0. A tag the list refused is
// destroyed again.
int32_t AddPageTag(ZamPdfPage* page, int32_t id, int32_t type, int32_t value, ZamTag** created = nullptr) {
    ZamTag* tag = TagCreate(id, type, 0);
    if (!tag) return ZAMPDF_ERR_MEMORY;
    int32_t result = TagListAdd(page->tags, tag);
    if (result < 0) {
        TagDestroy(tag);
        return result;
    }
    if (created) *created = tag;
    result = TagSetValue(tag, value);
    return result < 0 ? result : 0;
}

// Compression tag value of a filter kind; RunLength data reaches the host decoded.
int32_t CompressionOfFilterKind(FilterKind filterKind) {
    switch (filterKind) {
    case kFilterNone: return ZAMPDF_COMPRESSION_NONE;
    case kFilterCcittG3: return ZAMPDF_COMPRESSION_CCITT_G3;
    case kFilterDct: return ZAMPDF_COMPRESSION_JPEG;
    case kFilterLzw: return ZAMPDF_COMPRESSION_LZW;
    case kFilterRunLength: return ZAMPDF_COMPRESSION_NONE;
    case kFilterFlate: return ZAMPDF_COMPRESSION_FLATE;
    case kFilterJpx: return ZAMPDF_COMPRESSION_JPX;
    case kFilterJbig2: return ZAMPDF_COMPRESSION_JBIG2;
    case kFilterCcittG4:
    default: return ZAMPDF_COMPRESSION_CCITT_G4;
    }
}

// Photometric interpretation of samples that reach the host as PDF stores them (uncompressed,
// LZW, Flate, JPEG 2000).
int32_t SamplePhotometric(const ZamPdfPage* page) {
    if (page->samplesPerPixel == 4 && page->separated) return ZAMPDF_PHOTOMETRIC_SEPARATED;
    if (page->samplesPerPixel > 1) return ZAMPDF_PHOTOMETRIC_RGB;
    if (page->colorMapCount > 1) return page->separated ? ZAMPDF_PHOTOMETRIC_SEPARATED : ZAMPDF_PHOTOMETRIC_PALETTE;
    return ZAMPDF_PHOTOMETRIC_BLACK_IS_ZERO;
}

int32_t DerivePhotometric(const ZamPdfPage* page) {
    int32_t photometric = page->photometric;
    switch (page->filterKind) {
    case kFilterNone:
    // RunLength data reaches the host decoded, so it is described as uncompressed data is.
    case kFilterRunLength:
    // An image mask paints where its samples are 0 (1 with /Decode [1 0]): in the page's fill
    // colour, black as a 1-bit gray image's 0 is, whatever its compression.
        photometric = SamplePhotometric(page);
        break;
    case kFilterDct:
        if (page->samplesPerPixel <= 1) photometric = ZAMPDF_PHOTOMETRIC_BLACK_IS_ZERO;
        else if (page->samplesPerPixel == 4 && page->separated) photometric = ZAMPDF_PHOTOMETRIC_SEPARATED;
        else photometric = page->rgbSource ? ZAMPDF_PHOTOMETRIC_RGB : ZAMPDF_PHOTOMETRIC_JPEG_COLOR;
        break;
    case kFilterLzw:
    case kFilterFlate:
    case kFilterJpx:
        photometric = SamplePhotometric(page);
        break;
    case kFilterJbig2:
        // JBIG2 codes a black pixel as a 1 bit.
        photometric = ZAMPDF_PHOTOMETRIC_WHITE_IS_ZERO;
        break;
    case kFilterCcittG3:
    case kFilterCcittG4:
    default:
        // CCITT data whose 1 bits are black: 0 bits (white runs) are the minimum.
        photometric = page->blackIs1 ? ZAMPDF_PHOTOMETRIC_BLACK_IS_ZERO : ZAMPDF_PHOTOMETRIC_WHITE_IS_ZERO;
        break;
    }
    // An inverting /Decode of bilevel data swaps white and black. Gray samples of more bits are
    // inverted the same way (TIFF's white-is-zero holds any depth); JPEG data keeps its
    // description, which its decoders expect.
    const bool gray = photometric == ZAMPDF_PHOTOMETRIC_WHITE_IS_ZERO || photometric == ZAMPDF_PHOTOMETRIC_BLACK_IS_ZERO;
    if (page->decodeInverted && (page->bitsPerSample == 1 || (gray && page->filterKind != kFilterDct)))
        photometric = photometric == ZAMPDF_PHOTOMETRIC_WHITE_IS_ZERO ? ZAMPDF_PHOTOMETRIC_BLACK_IS_ZERO
                                                                       : ZAMPDF_PHOTOMETRIC_WHITE_IS_ZERO;
    return photometric;
}

// ZAMPDF_TAG_COLOR_MAP: all red values, then all green, then all blue (cyan, magenta, yellow and black for
// a CMYK palette), each byte of the map spread over 16 bits; entries after the last colour
// repeat it.
int32_t AddColorMapTag(ZamPdfPage* page) {
    const int32_t mapSize = page->bitsPerSample == 4 ? 16 : 256;
    const int32_t planes = page->separated ? 4 : 3;
    int32_t colors = page->colorMapCount;
    if (colors > mapSize) colors = mapSize;
    uint16_t values[4 * 256];
    const uint8_t* map = page->document->colorMap;
    for (int32_t plane = 0; plane < planes; ++plane) {
        uint16_t last = 0;
        for (int32_t i = 0; i < mapSize; ++i) {
            if (i < colors) last = static_cast<uint16_t>(map[i * planes + plane] * 257);
            values[plane * mapSize + i] = last;
        }
    }
    ZamTag* tag = nullptr;
    int32_t result = AddPageTag(page, ZAMPDF_TAG_COLOR_MAP, ZAM_SHORT, 0, &tag);
    if (result < 0) return result;
    result = TagSetCount(tag, planes * mapSize);
    if (result < 0) return result;
    result = TagSetValues(tag, 0, ZAM_SHORT, planes * mapSize, values);
    if (result < 0) return result;
    return AddPageTag(page, ZAMPDF_TAG_FILL_ORDER, ZAM_LONG, 1);
}

// ZAMPDF_TAG_DOT_RANGE: for each CMYK component the sample values of no ink and of full ink, swapped where
// /Decode inverts it.
int32_t AddDotRangeTag(ZamPdfPage* page) {
    const uint16_t full = page->bitsPerSample >= 16 ? 0xFFFF : static_cast<uint16_t>((1u << page->bitsPerSample) - 1);
    uint16_t values[8];
    for (int32_t k = 0; k < 4; ++k) {
        const bool inverted = (page->invertedComponents >> k) & 1;
        values[2 * k] = inverted ? full : 0;
        values[2 * k + 1] = inverted ? 0 : full;
    }
    ZamTag* tag = nullptr;
    int32_t result = AddPageTag(page, ZAMPDF_TAG_DOT_RANGE, ZAM_SHORT, 0, &tag);
    if (result < 0) return result;
    result = TagSetCount(tag, 8);
    if (result < 0) return result;
    return TagSetValues(tag, 0, ZAM_SHORT, 8, values) < 0 ? ZAMPDF_ERR_MEMORY : 0;
}

// The stacked images' rows and delivered bytes, a pair each (ZAMPDF_TAG_STACKED_PARTS).
int32_t AddStackedPartsTag(ZamPdfPage* page) {
    ZamTag* tag = nullptr;
    int32_t result = AddPageTag(page, ZAMPDF_TAG_STACKED_PARTS, ZAM_LONG, 0, &tag);
    if (result < 0) return result;
    const int32_t values = 2 * page->reading.xobjectCount;
    result = TagSetCount(tag, values);
    if (result < 0) return result;
    return TagSetValues(tag, 0, ZAM_LONG, values, page->reading.stackedParts) < 0 ? ZAMPDF_ERR_MEMORY : 0;
}

// Samples of 16 bits are delivered as stored, most significant byte first, where the data is
// the samples themselves or a lossless coding of their bytes.
bool StoredSixteenBitSamples(const ZamPdfPage* page) {
    return page->forReading && page->bitsPerSample == 16 &&
           (page->filterKind == kFilterNone || page->filterKind == kFilterRunLength ||
            page->filterKind == kFilterLzw || page->filterKind == kFilterFlate);
}

}  // namespace

int32_t BuildPageTags(ZamPdfPage* page) {
    int32_t resolution = page->resolution;
    const int32_t verticalResolution = page->verticalResolution > 0 ? page->verticalResolution : resolution;
    page->photometric = DerivePhotometric(page);
    struct PageTag {
        int32_t id;
        int32_t type;
        int32_t value;
    };
    const PageTag leading[] = {
        {ZAMPDF_TAG_ORIENTATION, ZAM_LONG, page->orientation},
        {ZAMPDF_TAG_BITS_PER_SAMPLE, ZAM_LONG, page->bitsPerSample},
        {ZAMPDF_TAG_SAMPLES_PER_PIXEL, ZAM_LONG, page->samplesPerPixel},
        {ZAMPDF_TAG_WIDTH, ZAM_LONG, page->width},
        {ZAMPDF_TAG_HEIGHT, ZAM_LONG, page->height},
        {ZAMPDF_TAG_COMPRESSION, ZAM_LONG, CompressionOfFilterKind(page->filterKind)},
        {ZAMPDF_TAG_X_RESOLUTION, ZAM_RATIONAL, resolution},
        {ZAMPDF_TAG_Y_RESOLUTION, ZAM_RATIONAL, verticalResolution},
        {ZAMPDF_TAG_PHOTOMETRIC, ZAM_SHORT, page->photometric},
    };
    int32_t result = 0;
    for (const PageTag& tag : leading) {
        result = AddPageTag(page, tag.id, tag.type, tag.value);
        if (result < 0) break;
    }
    if (result >= 0 && page->colorMapCount != 0) result = AddColorMapTag(page);
    if (result >= 0) result = AddPageTag(page, ZAMPDF_TAG_PLANAR_CONFIG, ZAM_LONG, 1);
    // Decode parameters the host needs to decode the data as delivered; absent when there are
    // none.
    if (result >= 0 && page->predictor > ZAMPDF_PREDICTOR_NONE) result = AddPageTag(page, ZAMPDF_TAG_PREDICTOR, ZAM_SHORT, page->predictor);
    if (result >= 0 && page->t4Options != 0) result = AddPageTag(page, ZAMPDF_TAG_T4_OPTIONS, ZAM_LONG, page->t4Options);
    if (result >= 0 && page->forReading) {
        result = AddPageTag(page, ZAMPDF_TAG_DRAWN_IMAGES, ZAM_LONG, page->reading.drawnImages);
        if (result >= 0) result = AddPageTag(page, ZAMPDF_TAG_DATA_SIZE, ZAM_LONG, page->reading.dataSize);
    }
    if (result >= 0 && StoredSixteenBitSamples(page))
        result = AddPageTag(page, ZAMPDF_TAG_BYTE_ORDER, ZAM_SHORT, ZAMPDF_BYTE_ORDER_MM);
    if (result >= 0 && page->forReading && page->separated && page->samplesPerPixel == 4 && page->invertedComponents > 0)
        result = AddDotRangeTag(page);
    if (result >= 0 && page->forReading && page->colorMapCount != 0)
        result = AddPageTag(page, ZAMPDF_TAG_PALETTE_ENTRIES, ZAM_LONG, page->paletteEntries);
    if (result >= 0 && page->forReading && page->reading.stackedParts && page->reading.xobjectCount > 0)
        result = AddStackedPartsTag(page);
    if (result < 0) page->document->lastError = result;
    return result;
}

void ReleasePage(ZamPdfPage* page) {
    if (!page) return;
    ForgetPage(page);
    page->links.previous->next = page->links.next;
    page->links.next->previous = page->links.previous;
    page->links.next = page->links.previous = &page->links;
    if (page->tags) TagListDestroy(page->tags);
    PageReading& reading = page->reading;
    MemFree(reading.contentRaw);
    MemFree(reading.contentData);
    MemFree(reading.imageOffsets);
    MemFree(reading.xobjectList);
    MemFree(reading.imageLengths);
    MemFree(reading.stackedParts);
    MemFree(reading.contentList);
    if (reading.delivery && reading.releaseDelivery) reading.releaseDelivery(reading.delivery);
    MemFree(page);
}

int32_t CreatePage(ZamPdfDoc* document, int32_t pageNumber, ZamPdfPage** out) {
    auto* page = static_cast<ZamPdfPage*>(MemAlloc(sizeof(ZamPdfPage), kMemZero));
    if (!page) return ZAMPDF_ERR_MEMORY;
    page->document = document;
    page->pageNumber = pageNumber;
    page->links.next = page->links.previous = &page->links;
    *out = page;
    int32_t result = TagListCreate(&page->tags);
    if (result >= 0 && !page->tags) result = ZAMPDF_ERR_MEMORY;
    return result < 0 ? result : 0;
}

void LinkOpenPage(ZamPdfPage* page) {
    PageLinks* head = &page->document->openPages;
    page->links.next = head->next;
    page->links.previous = head;
    head->next->previous = &page->links;
    head->next = &page->links;
}
