// The delivery state of a page opened for reading: owned by the page's reading state, made in
// memory of the driver's memory service and destroyed with it.
#pragma once

#include <cstdint>
#include <new>

#include "handle/ZamPdfDoc.h"
#include "pdf/PdfStreamPipeline.h"
#include "reader/ImageDescription.h"
#include "support/Memory.h"

// Stored bytes delivered in front of the image's own: the JBIG2 globals stream of the first
// image, with the filters removed from it.
struct DeliveryPrefix {
    int32_t objectNumber;     // 0: none
    int32_t offset;
    int32_t length;
    FilterType removedStages[kMaxRemovedStages];
    int32_t removedCount;
};

struct PageReadState {
    // The current image's stored bytes through its cipher and the decoders of the filters the
    // driver removes, stopped before the compression the host decodes.
    PdfStreamPipeline pipeline;
    // The filters removed from every image of the page, in chain order.
    FilterType removedStages[kMaxRemovedStages];
    int32_t removedCount;
    DeliveryPrefix prefix;
    bool inPrefix;            // the prefix is being delivered
    bool prefixDone;          // the prefix has been delivered
    bool decodedDelivery;     // a Flate or LZW stage (or several stages): the decoders say where
                              // the data ends, and the room is not counted in encoded bytes
    bool imageEnded;          // decodedDelivery: the current image's decoders gave their last byte
    bool started;             // the current image's input has been set up
    int32_t totalEncoded;     // encodedRemaining as the page opened, for a reset
    int32_t inlineLength;     // contentLength of an inline image held in memory, for a reset
    int32_t imageMode;        // ZAMPDF_TAG_IMAGE_MODE when the page was opened
};

inline PageReadState* ReadStateOf(ZamPdfPage* page) { return page->reading.delivery; }

inline void ReleaseReadState(PageReadState* state) {
    if (!state) return;
    state->~PageReadState();
    MemFree(state);
}

// Gives the page a new zeroed delivery state in place of the one it has. 0, or ZAMPDF_ERR_MEMORY
// (the page then has none).
inline int32_t AttachReadState(ZamPdfPage* page) {
    PageReading& reading = page->reading;
    if (reading.delivery) reading.releaseDelivery(reading.delivery);
    void* memory = MemAlloc(sizeof(PageReadState), kMemZero);
    reading.delivery = memory ? new (memory) PageReadState() : nullptr;
    reading.releaseDelivery = ReleaseReadState;
    return reading.delivery ? 0 : ZAMPDF_ERR_MEMORY;
}
