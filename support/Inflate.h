// The inflate decoder: zlib streams (RFC 1950 header, RFC 1951 deflate blocks) decoded by a
// resumable state machine. It stops when the input runs out, when the output buffer is full, or
// when the final block has been decoded. The Adler-32 checksum after the final block is never
// read.
#pragma once

#include <cstdint>

#include "support/Huffman.h"

enum : int32_t {
    INFLATE_WINDOW_SIZE = 33026,       // 32768 bytes of history plus the longest match
    INFLATE_FLUSH_THRESHOLD = 32768,

    // Results of InflateRun and InflateDecode.
    INFLATE_INPUT_EXHAUSTED = 1,
    INFLATE_OUTPUT_FULL = 2,
    INFLATE_STREAM_END = 3,

    // Further results of InflateDecode (InflateRun reports each as -1).
    INFLATE_ERR_CODE_LENGTH = -1,      // a code-length symbol above 18
    INFLATE_ERR_CODE = -22,            // an invalid code, a repeat with nothing to repeat, or
                                       // code lengths past HLIT + HDIST
    INFLATE_ERR_STORED_LENGTH = -23,   // NLEN is not the one's complement of LEN
    INFLATE_ERR_BLOCK_TYPE = -26,      // BTYPE 3
    INFLATE_ERR_DICTIONARY = -28,      // FLG asks for a preset dictionary
    INFLATE_ERR_METHOD = -29,          // compression method other than 8
    INFLATE_ERR_HEADER_CHECK = -30,    // CMF x 256 + FLG not a multiple of 31

    // The fast literal/length loop looks codes up this many bits at a time.
    INFLATE_LITERAL_LOOKUP_BITS = 11,
    INFLATE_DISTANCE_LOOKUP_BITS = 10
};

struct InflateState {
    int32_t state;                // the step to take next (inflate::Mode)
    uint8_t blockType;
    int32_t savedCode;            // length symbol or distance code waiting for its extra bits
    uint16_t matchLength;
    uint16_t matchDistance;
    uint16_t flushThreshold;
    uint16_t storedRemaining;     // LEN of a stored block, counting down
    int32_t finalBlock;           // 1 once a block with BFINAL set has started
    uint32_t bitBuffer;           // pending input bits, next bit in bit 0
    uint8_t bitsHeld;
    uint8_t* outputPointer;
    int32_t outputLeft;
    const uint8_t* inputPointer;
    int32_t inputLeft;
    uint16_t flushPosition;       // window index of the first byte not yet copied out
    uint16_t pending;             // window bytes not yet copied out
    uint16_t windowSize;
    uint16_t writePosition;       // window index of the next byte produced
    uint8_t window[INFLATE_WINDOW_SIZE];
    int32_t codeLengthCount;      // HCLEN
    int32_t codeLengthIndex;
    HuffmanTable* codeLengthTable;
    int32_t literalCount;         // HLIT
    HuffmanTable* literalTable;
    int32_t distanceCount;        // HDIST
    HuffmanTable* distanceTable;
    int32_t lengthIndex;          // code lengths read of the HLIT + HDIST
    uint8_t previousLength;       // the last code length read, which code 16 repeats
    uint8_t runExtraBits;
    uint8_t runBase;
    // A failed stream keeps its result: every later call returns it again.
    int32_t error;
    // Stored data written to the output since this point is not yet window history: it is added
    // once, before the next compressed block or when the call returns (null: nothing waiting).
    uint8_t* historyStart;
    // The HLIT literal/length code lengths, then the HDIST distance code lengths, of a dynamic
    // block as they are read; they go into the tables in sorted order once all are read.
    uint8_t codeLengths[288 + 32];
    // Whole-code lookups of the current block's tables for the fast loop; 0 sends a code to the
    // careful step.
    uint32_t literalLookup[1 << INFLATE_LITERAL_LOOKUP_BITS];
    uint32_t distanceLookup[1 << INFLATE_DISTANCE_LOOKUP_BITS];
};

// Owned by the caller. The decoder works on copies inside the state; outputPosition is brought up
// to date when InflateRun returns.
struct InflateStream {
    uint8_t* outputStart;
    uint8_t* outputPosition;
    int32_t outputSize;
    const uint8_t* input;
    int32_t inputLength;
    InflateState* state;
};

// 0; ZAMPDF_ERR_MEMORY when the state cannot be allocated (stream->state is then left as it was).
int32_t InflateCreate(InflateStream* stream);
// Set the output buffer or the input in the record and the state; nothing without a state.
void InflateSetOutput(InflateStream* stream, uint8_t* buffer, int32_t size);
void InflateSetInput(InflateStream* stream, const uint8_t* data, int32_t length);
// 1 input exhausted, 2 output full, 3 end of the final block, -1 any decoding error;
// ZAMPDF_ERR_RANGE without a state.
int32_t InflateRun(InflateStream* stream);
// 0: releases the state and clears the pointer; nothing to release is accepted.
int32_t InflateFree(InflateStream* stream);

// The state machine itself, with its detailed results (see the enum above) and ZAMPDF_ERR_MEMORY
// when a table cannot be allocated.
int32_t InflateDecode(InflateState* state);
