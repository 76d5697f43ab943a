// The inflate decoder: zlib streams (RFC 1950 header, RFC 1951 deflate blocks) decoded by a
// resumable state machine. It stops when the input runs out, when the output buffer is full, or
// when the final block has been decoded; every call may stop at any byte of input or output and
// the next resumes there. The Adler-32 checksum after the final block is never read.
#pragma once

#include <cstdint>

#include "support/Huffman.h"

// The history a back-reference can reach (RFC 1951: 32768 bytes).
constexpr int32_t kInflateWindowSize = 32768;
// The fast literal/length loop looks codes up this many bits at a time.
constexpr int32_t kInflateLiteralLookupBits = 11;
constexpr int32_t kInflateDistanceLookupBits = 10;

// Results of the decoder. Its errors lie in a range of their own, apart from every ZAMPDF_ERR_
// code, so that no result of the decoder reads as one of the driver's: its callers turn them into
// the driver's codes.
enum InflateResult : int32_t {
    kInflateInputExhausted = 1,
    kInflateOutputFull = 2,
    kInflateStreamEnd = 3,

    kInflateFailed = -20000,              // InflateRun: any error of InflateDecode below but memory
    kInflateErrorCodeLength = -20001,     // a code-length symbol above 18
    kInflateErrorCode = -20022,           // an invalid code, a repeat with nothing to repeat, or
                                          // code lengths past HLIT + HDIST
    kInflateErrorStoredLength = -20023,   // NLEN is not the one's complement of LEN
    kInflateErrorBlockType = -20026,      // BTYPE 3
    kInflateErrorDictionary = -20028,     // FLG asks for a preset dictionary
    kInflateErrorMethod = -20029,         // compression method other than 8
    kInflateErrorHeaderCheck = -20030,    // CMF x 256 + FLG not a multiple of 31
    kInflateErrorMemory = -20500,         // the state or a Huffman table could not be allocated
    kInflateErrorNoState = -20501         // a call without a stream or without a state
};

// Output goes straight into the caller's buffer, which is also the history of the back-references
// of the current call; the window holds the 32768 bytes produced before it (zeros before the first
// byte ever produced) and takes in the call's output when the call returns. Only the fields before
// codeLengths start zeroed: the rest is written before it is read.
struct InflateState {
    int32_t state;                // the step to take next (inflate::Mode)
    uint8_t blockType;
    int32_t savedCode;            // length symbol or distance code waiting for its extra bits
    uint16_t matchLength;         // bytes of the current back-reference still to copy
    uint16_t matchDistance;
    uint16_t storedRemaining;     // LEN of a stored block, counting down
    int32_t finalBlock;           // 1 once a block with BFINAL set has started
    uint32_t bitBuffer;           // pending input bits, next bit in bit 0
    uint8_t bitsHeld;
    uint8_t* outputPointer;
    int32_t outputLeft;
    const uint8_t* inputPointer;
    int32_t inputLeft;
    // The first byte of the current call's output: the bytes from here to outputPointer are the
    // newest history, the window's bytes lie behind them.
    uint8_t* historyStart;
    uint16_t windowEnd;           // window index after the newest byte (and of the oldest)
    uint16_t windowHeld;          // bytes of history in the window; those before them read as 0
    int32_t codeLengthCount;      // HCLEN
    int32_t codeLengthIndex;
    HuffmanTable* codeLengthTable;
    int32_t literalCount;         // HLIT
    HuffmanTable* literalTable;
    int32_t distanceCount;        // HDIST
    HuffmanTable* distanceTable;
    int32_t lengthIndex;          // code lengths read of the HLIT + HDIST
    // 1 while a dynamic block's literal/length and distance tables wait to be built: only the
    // careful steps decode with them, the fast loop with the look-ups.
    uint8_t tablesWaiting;
    uint8_t previousLength;       // the last code length read, which code 16 repeats
    uint8_t runExtraBits;
    uint8_t runBase;
    // A failed stream keeps its result: every later call returns it again.
    int32_t error;
    // 1 runs the fast loop as built for every processor, also where a build of it for the
    // processor's own instructions would run: the tests decode with both on any machine.
    uint8_t portableFastLoop;
    // The look-ups the fast loop decodes the current block's codes with: the state's own below
    // for a dynamic block, the process's shared fixed-code ones for a fixed block.
    const uint32_t* literalCodes;
    const uint32_t* distanceCodes;
    // The HLIT literal/length code lengths, then the HDIST distance code lengths, of a dynamic
    // block as they are read; they go into the tables in sorted order once all are read. Before
    // them, the 19 lengths of the block's code-length code, by symbol.
    uint8_t codeLengths[288 + 32];
    // Look-ups of the current block's codes for the fast loop: one value per value of the next
    // look-up bits, then the sub-tables of the longer codes (at most one per symbol, as wide as
    // the longest code less the look-up bits); a value marked as no code sends the code to the
    // careful step, which reports it.
    uint32_t literalLookup[(1 << kInflateLiteralLookupBits) + 288 * (1 << (15 - kInflateLiteralLookupBits))];
    uint32_t distanceLookup[(1 << kInflateDistanceLookupBits) + 32 * (1 << (15 - kInflateDistanceLookupBits))];
    // The code-length code of a dynamic block by the next 7 bits (its longest code), built before
    // its first use; the code's lengths wait in codeLengths until then.
    uint32_t codeLengthLookup[1 << 7];
    uint8_t window[kInflateWindowSize];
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

// 0; kInflateErrorMemory when the state cannot be allocated (stream->state is then left as it
// was).
int32_t InflateCreate(InflateStream* stream);
// Set the output buffer or the input in the record and the state; nothing without a state.
void InflateSetOutput(InflateStream* stream, uint8_t* buffer, int32_t size);
void InflateSetInput(InflateStream* stream, const uint8_t* data, int32_t length);
// kInflateInputExhausted, kInflateOutputFull, kInflateStreamEnd (the final block decoded),
// kInflateErrorMemory when a Huffman table could not be allocated (final, as every error), or
// kInflateFailed for any other error of InflateDecode; kInflateErrorNoState without a state.
int32_t InflateRun(InflateStream* stream);
// 0: releases the state and clears the pointer; nothing to release is accepted.
int32_t InflateFree(InflateStream* stream);

// The state machine itself, with its detailed results (see InflateResult); kInflateErrorNoState
// without a state.
int32_t InflateDecode(InflateState* state);
