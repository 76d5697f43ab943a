// The parts of the inflate decoder that its state machine (Inflate.cpp) and its fast loop
// (InflateFast.cpp) share: the states, the length and distance tables of RFC 1951, and the
// whole-code lookups the fast loop decodes with. Not for use outside the decoder.
#pragma once

#include <cstdint>

#include "support/Inflate.h"

namespace inflate {

// The deflate format's fixed tables: the order a dynamic block sends its code length code
// lengths in, and the base and extra bits of each length and distance code.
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

// The states of the decoder (InflateState::state), in the order a stream passes them; a new
// stream's zero-filled state starts at the header.
enum Mode : int32_t {
    kHeader,              // the zlib header, CMF and FLG: method 8, check, no dictionary
    kBlockHeader,         // BFINAL and BTYPE of the next block
    kStoredLength,        // stored block: LEN and NLEN (its one's complement), once the bits to
                          // the byte boundary are dropped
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
    kCopy,                // the match copied from the history, as far as the output has room
    kBlockEnd             // the block's tables released; after the final block, the end
};

// Whole-code look-ups of a block's literal/length and distance codes, from their code lengths
// (count of them, as the block gives them).
void BuildLiteralLookup(InflateState* s, const uint8_t* lengths, int32_t count);
void BuildDistanceLookup(InflateState* s, const uint8_t* lengths, int32_t count);
// The fixed code's look-ups, built once for the process at their first use and never written
// again: the fast loop's, and one by the next 9 bits (the longest fixed code) with the symbol in
// bits 16-31 and its code's length in bits 0-7 for the careful step. Every fixed code is within
// the fast look-ups' bits, so they have no sub-tables.
struct FixedCodeLookups {
    uint32_t literal[1 << kInflateLiteralLookupBits];
    uint32_t distance[1 << kInflateDistanceLookupBits];
    uint32_t careful[1 << 9];
};
const FixedCodeLookups& FixedLookups();
// The code-length code's look-up from the lengths of its 19 symbols: the symbol in bits 16-31 and
// its code's length in bits 0-7, or kCodeLengthNoCode where the next 7 bits begin no code (the
// careful decode then reports it).
void BuildCodeLengthLookup(InflateState* s, const uint8_t* lengths);
constexpr uint32_t kCodeLengthNoCode = 1u << 14;

// Copies a back-reference of `length` bytes at `distance` (1..32768) to `out`, which has room for
// them, from the output since historyStart and the window behind it; an overlapping reference
// repeats its last `distance` bytes. Returns the end of the copy.
uint8_t* CopyFromHistory(const InflateState* s, uint8_t* out, uint32_t length, uint32_t distance);

// The fast loop runs while this much input and output remain: one round of it reads at most 16
// bytes ahead (two refills of 8) and writes at most six literals, or four and then a match of 258
// bytes with 15 bytes of slack after it.
constexpr int32_t kFastInputMargin = 16;
constexpr int32_t kFastOutputMargin = 4 + 258 + 16;

// Decodes literal/length symbols and their matches, exactly as the states kLiteral to kCopy
// would, while kFastInputMargin input bytes and kFastOutputMargin output bytes remain. Returns
// the next state: kLiteral (go on carefully), kDistance (a length is decoded, its distance left to
// the careful step) or kBlockEnd (end of block).
int32_t InflateFast(InflateState* s);

}  // namespace inflate
