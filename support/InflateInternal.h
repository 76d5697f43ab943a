// The parts of the inflate decoder that its state machine (Inflate.cpp) and its fast loop
// (InflateFast.cpp) share: the states, the length and distance tables of RFC 1951, and the
// whole-code lookups the fast loop decodes with. Not for use outside the decoder.
#pragma once

#include <cstdint>

#include "support/Inflate.h"

namespace inflate {

// RFC 1951 3.2.5 and 3.2.7.
extern const uint8_t kCodeLengthOrder[19];
extern const uint16_t kLengthBase[29];
extern const uint8_t kLengthExtra[29];
extern const uint16_t kDistanceBase[30];
extern const uint8_t kDistanceExtra[30];

enum : int32_t {
    kLengthSymbols = 286,     // 257..285 are lengths; 286 and 287 are not defined
    kDistanceCodes = 30,      // 30 and 31 are not defined
    kEndOfBlock = 256
};

// The states of the decoder (InflateState::state), in the order a stream passes them.
enum Mode : int32_t {
    kStart,               // a new stream: window size and flush threshold set
    kHeader,              // the zlib header, CMF and FLG: method 8, check, no dictionary
    kBlockHeader,         // BFINAL and BTYPE of the next block
    kStoredLength,        // stored block: LEN, once the bits to the byte boundary are dropped
    kStoredComplement,    // stored block: NLEN, which must be the one's complement of LEN
    kStoredCopy,          // stored block: LEN bytes straight from the input to the output
    kDynamicHeader,       // dynamic block: HLIT, HDIST and HCLEN
    kCodeLengthLengths,   // dynamic block: HCLEN lengths of the code-length code, 3 bits each
    kCodeLengths,         // dynamic block: HLIT + HDIST code lengths, one sequence
    kCodeLengthRepeat,    // code 16: the previous length 3 to 6 times (2 extra bits)
    kCodeLengthZeros,     // code 17: 3 to 10 zero lengths (3 bits); code 18: 11 to 138 (7 bits)
    kLiteral,             // a literal/length symbol; the fast loop runs from here
    kLengthExtraBits,     // the extra bits of a length
    kDistance,            // a distance code
    kDistanceExtraBits,   // the extra bits of a distance
    kCopy,                // the match copied within the window
    kFlush,               // pending window bytes copied out before decoding goes on
    kFlushEnd,            // the block's last pending bytes copied out
    kBlockEnd             // the block's tables released; after the final block, the end
};

// Whole-code lookups of a block's literal/length and distance tables, built once the tables
// are; the fixed block's distance codes are 5 bits read in reverse.
void BuildLiteralLookup(InflateState* s);
void BuildDistanceLookup(InflateState* s);

// A symbol takes at most 15 + 5 + 15 + 13 bits; a refill holds at least 56. The fast loop runs
// while this many input bytes remain.
constexpr uint32_t kFastInputMargin = 8;

// Decodes literal/length symbols and their matches, exactly as the states kLiteral to kCopy
// would, while kFastInputMargin input bytes remain and the window's end is not near; it stops
// after the symbol that makes a flush due. Returns the next state: kLiteral (go on carefully),
// kDistance (a length is decoded, its distance left to the careful step), kFlush (a flush is
// due) or kFlushEnd (end of block).
int32_t InflateFast(InflateState* s);

}  // namespace inflate
