#include "reader/PageRead.h"

#include <cstring>

#include "pdf/PdfDocument.h"
#include "pdf/PdfObjects.h"
#include "reader/ImageDescription.h"
#include "reader/PageReadState.h"
#include "reader/security/ObjectKeys.h"
#include "support/FileReader.h"
#include "support/IOLayer.h"
#include "zampdf.h"

namespace {

int32_t Fail(ZamPdfPage* page, int32_t error) {
    page->document->lastError = error;
    return ZAMPDF_ERR_FAILED;
}

// Stacked images are delivered last slot first when the page is turned upside down.
int32_t SlotOf(const ZamPdfPage* page, int32_t delivered, int32_t mode) {
    const int32_t count = page->reading.xobjectCount;
    const bool reversed =
        mode == ZAMPDF_IMAGE_MODE_STACKED && count > 1 && (page->orientation == 3 || page->orientation == 7);
    return reversed ? count - 1 - delivered : delivered;
}

int32_t DeliveredImages(const ZamPdfPage* page, int32_t mode) {
    return mode == ZAMPDF_IMAGE_MODE_STACKED ? page->reading.xobjectCount : 1;
}

// Decoders for the filters removed from the data about to be delivered, over the source opened.
int32_t StackStages(PageReadState& state, const FilterType* types, int32_t count) {
    FilterStage stages[kMaxRemovedStages];
    for (int32_t k = 0; k < count && k < kMaxRemovedStages; ++k) stages[k] = FilterStage{types[k], true, nullptr, false};
    return state.pipeline.stack(stages, static_cast<size_t>(count), Predictors::kIgnored);
}

// Sets up the current image: its stored bytes (in the file through its cipher, or decoded
// content in memory) and the decoders of the filters removed from it.
int32_t StartImageDelivery(ZamPdfPage* page, PageReadState* state, int32_t mode) {
    ZamPdfDoc* document = page->document;
    const int32_t slot = SlotOf(page, page->reading.imageIndex, mode);
    const int32_t offset = page->reading.imageOffsets[slot];
    const bool inMemory = page->reading.inlineImage && page->reading.contentInMemory;
    if (!inMemory) {
        if (IOSeek(document, offset, 0) != offset) return ZAMPDF_ERR_FORMAT;
    }
    page->dataPosition = offset;
    const int32_t object = page->reading.inlineImage ? page->reading.contentList[0] : page->reading.xobjectList[slot];
    // Bytes in memory are decoded and decrypted content already.
    if (inMemory) {
        state->pipeline.openMemory(page->reading.contentData, page->reading.imageLengths[slot]);
    } else {
        state->pipeline.openFile(TrackedFileReader(document), offset, page->reading.imageLengths[slot],
                                 CipherOf(document->pdfDocument->encrypt(), object, CipherTarget::kStream));
    }
    int32_t result = StackStages(*state, state->removedStages, state->removedCount);
    if (result != 0) return result;
    state->imageEnded = false;
    state->started = true;
    return 0;
}

// The prefix's bytes (the JBIG2 globals) before the first image's: the count written, 0 once it
// has given its last, or a negative error.
int32_t ReadPrefix(ZamPdfPage* page, PageReadState* state, uint8_t* output, int32_t capacity) {
    ZamPdfDoc* document = page->document;
    const DeliveryPrefix& prefix = state->prefix;
    if (!state->inPrefix) {
        state->pipeline.openFile(TrackedFileReader(document), prefix.offset, prefix.length,
                                 CipherOf(document->pdfDocument->encrypt(), prefix.objectNumber, CipherTarget::kStream));
        int32_t result = StackStages(*state, prefix.removedStages, prefix.removedCount);
        if (result != 0) return result;
        state->inPrefix = true;
    }
    int32_t produced = state->pipeline.read(output, capacity);
    if (produced != 0) return produced;
    state->inPrefix = false;
    state->prefixDone = true;
    state->started = false;
    return 0;
}

// The image mode the page was opened in: a later change of the document's tag does not change
// what this page delivers.
int32_t DocumentImageMode(ZamPdfPage* page) { return ReadStateOf(page)->imageMode; }

// Decoded bytes of the page's decoder that need no more input; for decoded delivery, whether
// the current image's decoders may give more.
int32_t PendingBytes(const PageReadState& state) {
    if (state.decodedDelivery) return state.started && state.imageEnded ? 0 : 1;
    return state.pipeline.pending();
}

}  // namespace

int32_t ReadPageData(ZamPdfPage* page, void* buffer, int32_t size) {
    PageReadState* state = ReadStateOf(page);
    if (!page->forReading || !state) return Fail(page, ZAMPDF_ERR_FORMAT);
    if (size < 0 || (size > 0 && !buffer)) return Fail(page, ZAMPDF_ERR_RANGE);
    const int32_t mode = DocumentImageMode(page);
    const int32_t images = DeliveredImages(page, mode);
    auto* out = static_cast<uint8_t*>(buffer);

    if (size > 0 && state->prefix.objectNumber && !state->prefixDone && page->reading.encodedRemaining > 0) {
        const int32_t produced = ReadPrefix(page, state, out, size);
        if (produced < 0) return Fail(page, produced);
        if (produced > 0) return produced;
    }
    for (;;) {
        for (;;) {
            const int32_t pending = PendingBytes(*state);
            if (page->reading.encodedRemaining <= 0 && pending == 0) {
                return Fail(page, state->pipeline.failed() ? state->pipeline.failed() : ZAMPDF_ERR_NO_DATA);
            }
            if (!state->started) {
                int32_t result = StartImageDelivery(page, state, mode);
                if (result != 0) return Fail(page, result);
                continue;
            }
            const int32_t length = page->reading.imageLengths[SlotOf(page, page->reading.imageIndex, mode)];
            if (page->reading.imageConsumed < length || pending > 0) break;
            // The current image is finished: the same call goes on with the next one.
            if (page->reading.imageIndex + 1 >= images) {
                page->reading.encodedRemaining = 0;
                return Fail(page, ZAMPDF_ERR_NO_DATA);
            }
            page->reading.imageConsumed = 0;
            ++page->reading.imageIndex;
            state->started = false;
        }
        if (size == 0) return 0;

        if (page->reading.dataEncoding != kEncodingNone && page->reading.dataEncoding != kEncodingAsciiHex &&
            page->reading.dataEncoding != kEncodingAscii85) {
            return Fail(page, ZAMPDF_ERR_FORMAT);
        }
        // The room is counted in encoded bytes; decoded bytes waiting in the decoder are
        // delivered even once every encoded byte is consumed. Data decoded from Flate or LZW (or
        // through several filters) is bounded by its decoders alone.
        int32_t n = size;
        if (!state->decodedDelivery) {
            n = size < page->reading.encodedRemaining ? size : page->reading.encodedRemaining;
            const int32_t pending = PendingBytes(*state);
            if (n <= 0) n = size < pending ? size : pending;
        }
        const int32_t before = state->pipeline.source().remaining();
        const int32_t produced = state->pipeline.read(out, n);
        if (produced < 0) return Fail(page, produced);
        const int32_t consumed = before - state->pipeline.source().remaining();
        page->reading.imageConsumed += consumed;
        page->reading.encodedRemaining -= consumed;
        page->dataPosition = state->pipeline.source().position();
        if (produced > 0 || !state->decodedDelivery) return produced;
        // The decoders have given the image's last byte: what they leave unread is passed over.
        const int32_t length = page->reading.imageLengths[SlotOf(page, page->reading.imageIndex, mode)];
        if (length > page->reading.imageConsumed) page->reading.encodedRemaining -= length - page->reading.imageConsumed;
        page->reading.imageConsumed = length;
        state->imageEnded = true;
    }
}

int32_t RestartPageData(ZamPdfPage* page) {
    PageReadState* state = ReadStateOf(page);
    if (!page->forReading || !state) {
        page->document->lastError = ZAMPDF_ERR_FORMAT;
        return ZAMPDF_ERR_FORMAT;
    }
    page->reading.imageIndex = 0;
    page->reading.imageConsumed = 0;
    page->reading.encodedRemaining = state->totalEncoded;
    page->reading.contentCursor = 0;
    page->reading.contentLength = state->inlineLength;
    state->started = false;
    state->inPrefix = false;
    state->prefixDone = false;
    state->imageEnded = false;
    state->pipeline.openMemory(nullptr, 0);
    page->dataPosition = page->reading.imageOffsets[SlotOf(page, 0, DocumentImageMode(page))];
    if (!(page->reading.inlineImage && page->reading.contentInMemory)) IOSeek(page->document, page->dataPosition, 0);
    return 0;
}

int32_t ReadPageTagData(ZamPdfPage* page, ZamTag* tag, int32_t start, int32_t type, int32_t count, void* buffer) {
    ZamPdfDoc* document = page->document;
    if (!page->forReading) {
        document->lastError = ZAMPDF_ERR_FORMAT;
        return ZAMPDF_ERR_FORMAT;
    }
    int32_t flags = 0;
    if (TagGetFlags(tag, &flags) < 0) flags = 0;
    if (!(flags & ZAMTAG_FLAG_IN_FILE)) return TagGetValues(tag, start, type, count, buffer);
    int32_t value = 0;
    int32_t result = TagGetValue(tag, &value);
    if (result < 0) return result;
    if (count < 0 || (count > 0 && !buffer)) {
        document->lastError = ZAMPDF_ERR_RANGE;
        return ZAMPDF_ERR_RANGE;
    }
    const int64_t at = int64_t(value) + start;
    if (at < 0 || at > INT32_MAX || IOSeek(document, static_cast<int32_t>(at), 0) != at) {
        document->position = -1;
        document->lastError = ZAMPDF_ERR_SEEK;
        return ZAMPDF_ERR_SEEK;
    }
    result = IOReadExact(document, buffer, count);
    if (result < 0) {
        document->lastError = result;
        return result;
    }
    return 0;
}
