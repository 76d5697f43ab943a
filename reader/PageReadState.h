// The delivery state of a page opened for reading: owned by the page's reading state, made in
// memory of the driver's memory service and destroyed with it.
#pragma once

#include <cstdint>
#include <new>

#include "handle/ZamPdfDoc.h"
#include "pdf/PdfStreamPipeline.h"
#include "support/Memory.h"

struct PageReadState {
    // The current image's stored bytes through its cipher and the decoder of the page's data
    // encoding, stopped before the compression the host decodes.
    PdfStreamPipeline pipeline;
    bool started;             // the current image's input has been set up
    int32_t totalEncoded;     // encodedRemaining as the page opened, for a reset
    int32_t inlineLength;     // contentLength of an inline image held in memory, for a reset
    int32_t imageMode;        // document tag 5840 when the page was opened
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
