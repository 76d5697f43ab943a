// The delivery state of a page opened for reading: plain memory owned by the page's reading
// state and freed with it.
#pragma once

#include <cstdint>

#include "handle/ZamPdfDoc.h"
#include "reader/StreamCipher.h"
#include "filters/Base85Decoder.h"
#include "filters/FilterInput.h"
#include "filters/HexDecoder.h"
#include "filters/RunLengthDecoder.h"
#include "support/Memory.h"

struct PageReadState {
    FilterInput input;
    // The decoder of the page's data encoding, each with its own state.
    HexDecoder hex;
    Base85Decoder base85;
    RunLengthDecoder runLength;
    StreamCipher cipher;
    bool started;             // the current image's input has been set up
    int32_t totalEncoded;     // encodedRemaining as the page opened, for a reset
    int32_t inlineLength;     // contentLength of an inline image held in memory, for a reset
    int32_t imageMode;        // document tag 5840 when the page was opened
};

inline PageReadState* ReadStateOf(ZamPdfPage* page) { return page->reading.delivery; }

inline void ReleaseReadState(PageReadState* state) { MemFree(state); }

// Gives the page a new zeroed delivery state in place of the one it has. 0, or ZAMPDF_ERR_MEMORY
// (the page then has none).
inline int32_t AttachReadState(ZamPdfPage* page) {
    PageReading& reading = page->reading;
    if (reading.delivery) reading.releaseDelivery(reading.delivery);
    reading.delivery = static_cast<PageReadState*>(MemAlloc(sizeof(PageReadState), kMemZero));
    reading.releaseDelivery = ReleaseReadState;
    return reading.delivery ? 0 : ZAMPDF_ERR_MEMORY;
}
