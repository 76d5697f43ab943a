// The delivery state of a page opened for reading: plain memory allocated with the page's
// reading fields and freed with them.
#pragma once

#include <cstdint>

#include "reader/StreamCipher.h"
#include "filters/Base85Decoder.h"
#include "filters/FilterInput.h"
#include "filters/HexDecoder.h"
#include "filters/RunLengthDecoder.h"

struct PageReadState {
    FilterInput input;
    // The decoder of the page's data encoding, each with its own state.
    HexDecoder hex;
    Base85Decoder base85;
    RunLengthDecoder runLength;
    StreamCipher cipher;
    bool started;             // the current image's input has been set up
    int32_t totalEncoded;     // dataRemaining as the page opened, for a reset
    int32_t inlineLength;     // contentLength of an inline image held in memory, for a reset
    int32_t imageMode;        // document tag 5840 when the page was opened
};

inline PageReadState* ReadStateOf(ZamPdfPage* page) { return static_cast<PageReadState*>(page->readState); }
