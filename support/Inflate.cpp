#include "support/Inflate.h"

#include <algorithm>
#include <cstring>

#include "support/Memory.h"
#include "zampdf.h"

namespace {

// RFC 1951 3.2.5 and 3.2.7.
const uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
const uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t kDistanceBase[30] = {1,   2,   3,   4,   5,    7,    9,    13,   17,   25,   33,    49,    65,    97,    129,
                                    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

enum : int32_t {
    kLengthSymbols = 286,     // 257..285 are lengths; 286 and 287 are not defined
    kDistanceCodes = 30,      // 30 and 31 are not defined
    kEndOfBlock = 256
};

enum State : int32_t {
    kStart = 0,
    kHeader = 1,
    kBlockHeader = 2,
    kDynamicHeader = 3,
    kStoredLength = 4,
    kStoredComplement = 5,
    kStoredCopy = 6,
    kCodeLengthLengths = 7,
    kLiteralLengths = 8,
    kLiteralRepeat = 9,
    kLiteralZeroRun = 10,
    kDistanceLengths = 12,
    kDistanceRepeat = 13,
    kDistanceShortZeroRun = 14,
    kDistanceLongZeroRun = 15,
    kLiteral = 17,
    kLengthExtraBits = 18,
    kDistance = 19,
    kDistanceExtraBits = 20,
    kCopy = 21,
    kFlush = 22,
    kFlushEnd = 23,
    kBlockEnd = 24
};

// --- bit input -----------------------------------------------------------------------------

// 0 when n bits are held, 1 when the input ran out first, -22 for the invalid code of
// HuffmanDecode (n = -1).
int32_t NeedBits(InflateState* s, int32_t n) {
    if (n < 0) return INFLATE_ERR_CODE;
    if (s->bitsHeld >= n) return 0;
    while (s->bitsHeld < 25 && s->inputLeft > 0) {
        s->bitBuffer |= static_cast<uint32_t>(*s->inputPointer++) << s->bitsHeld;
        s->bitsHeld += 8;
        --s->inputLeft;
    }
    return s->bitsHeld < n ? INFLATE_INPUT_EXHAUSTED : 0;
}

uint32_t Bits(const InflateState* s, int32_t n) { return s->bitBuffer & ((1u << n) - 1); }

void DropBits(InflateState* s, int32_t n) {
    s->bitBuffer >>= n;
    s->bitsHeld = static_cast<uint8_t>(s->bitsHeld - n);
}

int32_t DecodeSymbol(InflateState* s, const HuffmanTable* table, uint32_t* symbol) {
    for (;;) {
        int32_t length = 0;
        int32_t result = HuffmanDecode(table, s->bitBuffer, s->bitsHeld, symbol, &length);
        if (result == 0) {
            DropBits(s, length);
            return 0;
        }
        result = NeedBits(s, result);
        if (result != 0) return result;
    }
}

// --- output through the window -------------------------------------------------------------

bool FlushDue(const InflateState* s) {
    return s->pending >= s->outputLeft || s->pending >= s->flushThreshold;
}

// Copies pending bytes out, in at most two pieces, as far as the output allows.
void Flush(InflateState* s) {
    while (s->pending > 0 && s->outputLeft > 0) {
        int32_t n = std::min<int32_t>({s->pending, s->windowSize - s->flushPosition, s->outputLeft});
        std::memcpy(s->outputPointer, s->window + s->flushPosition, n);
        s->outputPointer += n;
        s->outputLeft -= n;
        s->pending = static_cast<uint16_t>(s->pending - n);
        s->flushPosition = static_cast<uint16_t>(s->flushPosition + n);
        if (s->flushPosition == s->windowSize) s->flushPosition = 0;
    }
}

int32_t PutLiteral(InflateState* s, uint8_t byte) {
    s->window[s->writePosition] = byte;
    if (++s->writePosition == s->windowSize) s->writePosition = 0;
    ++s->pending;
    return FlushDue(s) ? kFlush : kLiteral;
}

int32_t CopyMatch(InflateState* s) {
    uint32_t length = s->matchLength;
    uint32_t distance = s->matchDistance;
    uint32_t size = s->windowSize;
    uint32_t to = s->writePosition;
    if (distance >= length && to >= distance && to + length <= size) {
        std::memcpy(s->window + to, s->window + to - distance, length);
        to += length;
        if (to == size) to = 0;
    } else {
        // Byte by byte, so that an overlapping reference repeats its last distance bytes. Before
        // the first byte ever produced the window holds its initial zeros.
        uint32_t from = to >= distance ? to - distance : to + size - distance;
        for (uint32_t i = 0; i < length; ++i) {
            s->window[to] = s->window[from];
            if (++to == size) to = 0;
            if (++from == size) from = 0;
        }
    }
    s->writePosition = static_cast<uint16_t>(to);
    s->pending = static_cast<uint16_t>(s->pending + length);
    return FlushDue(s) ? kFlush : kLiteral;
}

// Stored data goes to the output directly; it also becomes window history, without being
// pending (the window is fully flushed whenever a stored block starts).
void AppendHistory(InflateState* s, const uint8_t* data, size_t n) {
    uint32_t size = s->windowSize;
    uint32_t to = s->writePosition;
    if (n > size) {
        to = static_cast<uint32_t>((to + (n - size)) % size);
        data += n - size;
        n = size;
    }
    uint32_t first = std::min(static_cast<uint32_t>(n), size - to);
    std::memcpy(s->window + to, data, first);
    std::memcpy(s->window, data + first, n - first);
    to = static_cast<uint32_t>((to + n) % size);
    s->writePosition = static_cast<uint16_t>(to);
    s->flushPosition = s->writePosition;
}

// The stored bytes written since historyStart, all in the current output buffer, become history.
// Runs of stored blocks thus copy only their last 33026 bytes into the window.
void CommitHistory(InflateState* s) {
    if (!s->historyStart) return;
    AppendHistory(s, s->historyStart, static_cast<size_t>(s->outputPointer - s->historyStart));
    s->historyStart = nullptr;
}

int32_t CopyStored(InflateState* s) {
    if (!s->historyStart) s->historyStart = s->outputPointer;
    while (s->storedRemaining > 0 && s->outputLeft > 0 && s->bitsHeld >= 8) {
        uint8_t byte = static_cast<uint8_t>(Bits(s, 8));
        DropBits(s, 8);
        *s->outputPointer++ = byte;
        --s->outputLeft;
        --s->storedRemaining;
    }
    while (s->storedRemaining > 0 && s->outputLeft > 0 && s->inputLeft > 0) {
        int32_t n = std::min<int32_t>({s->storedRemaining, s->outputLeft, s->inputLeft});
        std::memcpy(s->outputPointer, s->inputPointer, n);
        s->outputPointer += n;
        s->outputLeft -= n;
        s->inputPointer += n;
        s->inputLeft -= n;
        s->storedRemaining = static_cast<uint16_t>(s->storedRemaining - n);
    }
    if (s->storedRemaining == 0) return 0;
    return s->outputLeft == 0 ? INFLATE_OUTPUT_FULL : INFLATE_INPUT_EXHAUSTED;
}

// --- code lengths --------------------------------------------------------------------------

// RFC 1951 reads the literal/length and the distance code lengths as one sequence of
// HLIT + HDIST values: a repeat or a zero run may carry over from the first into the second,
// and only a run past the end of both is invalid.
int32_t AddLengths(InflateState* s, uint8_t length, int32_t count) {
    while (count > 0) {
        uint8_t* lengths;
        int32_t* index;
        int32_t room;
        if (s->literalIndex < s->literalCount) {
            lengths = s->literalLengths;
            index = &s->literalIndex;
            room = s->literalCount - s->literalIndex;
            s->previousLiteralLength = length;
        } else if (s->distanceIndex < s->distanceCount) {
            lengths = s->distanceLengths;
            index = &s->distanceIndex;
            room = s->distanceCount - s->distanceIndex;
            s->previousDistanceLength = length;
        } else {
            return INFLATE_ERR_CODE;
        }
        int32_t n = std::min(count, room);
        std::memset(lengths + *index, length, n);
        *index += n;
        count -= n;
    }
    return 0;
}

// Adds the non-zero lengths to the table by length, then symbol, so that each goes to the end of
// the entries, and builds it: 0, or -4500 when the build runs out of memory.
int32_t AddCodesAndBuild(HuffmanTable* table, const uint8_t* lengths, int32_t count) {
    int32_t next[HUFFMAN_MAX_CODE_LENGTH + 1] = {};
    for (int32_t i = 0; i < count; ++i) ++next[lengths[i]];
    int32_t position = 0;
    for (int32_t length = 1; length <= HUFFMAN_MAX_CODE_LENGTH; ++length) {
        int32_t n = next[length];
        next[length] = position;
        position += n;
    }
    uint16_t sorted[288];
    for (int32_t i = 0; i < count; ++i)
        if (lengths[i] != 0) sorted[next[lengths[i]]++] = static_cast<uint16_t>(i);
    for (int32_t k = 0; k < position; ++k) HuffmanAddCode(table, sorted[k], lengths[sorted[k]]);
    return HuffmanBuild(table) == 0 ? 0 : ZAMPDF_ERR_MEMORY;
}

// --- fast literal/length loop --------------------------------------------------------------

// Lookup values: bits 0-4 the code length (0: decode carefully), bits 5-7 the kind, bits 8-11
// the extra bits, bits 16-31 the literal byte or the base length or distance.
enum : uint32_t { kKindLiteral = 1u << 5, kKindLength = 2u << 5, kKindEnd = 3u << 5, kKindDistance = 4u << 5 };

uint32_t LiteralEntry(uint32_t symbol, uint32_t length) {
    if (symbol < 256) return symbol << 16 | kKindLiteral | length;
    if (symbol == kEndOfBlock) return kKindEnd | length;
    if (symbol < kLengthSymbols) {
        uint32_t code = symbol - 257;
        return static_cast<uint32_t>(kLengthBase[code]) << 16 | static_cast<uint32_t>(kLengthExtra[code]) << 8 |
               kKindLength | length;
    }
    return 0;
}

uint32_t DistanceEntry(uint32_t code, uint32_t length) {
    if (code >= kDistanceCodes) return 0;
    return static_cast<uint32_t>(kDistanceBase[code]) << 16 | static_cast<uint32_t>(kDistanceExtra[code]) << 8 |
           kKindDistance | length;
}

void BuildLiteralLookup(InflateState* s) {
    uint32_t* lookup = s->literalLookup;
    HuffmanExpandLookup(s->literalTable, INFLATE_LITERAL_LOOKUP_BITS, lookup);
    for (uint32_t& value : s->literalLookup)
        if (value != 0) value = LiteralEntry(value & 0xFFFF, value >> 16);
}

void BuildDistanceLookup(InflateState* s) {
    if (s->blockType == 1) {
        for (uint32_t i = 0; i < (1u << INFLATE_DISTANCE_LOOKUP_BITS); ++i)
            s->distanceLookup[i] = DistanceEntry(ReverseBits(i & 31, 5), 5);
        return;
    }
    HuffmanExpandLookup(s->distanceTable, INFLATE_DISTANCE_LOOKUP_BITS, s->distanceLookup);
    for (uint32_t& value : s->distanceLookup)
        if (value != 0) value = DistanceEntry(value & 0xFFFF, value >> 16);
}

uint64_t Load64(const uint8_t* p) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint64_t value;
    std::memcpy(&value, p, 8);
    return value;
#else
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | p[i];
    return value;
#endif
}

// Copies n bytes between places that do not overlap, in 8-byte pieces and without touching a
// byte outside either.
inline void CopyShort(uint8_t* to, const uint8_t* from, uint32_t n) {
    if (n < 8) {
        for (uint32_t i = 0; i < n; ++i) to[i] = from[i];
        return;
    }
    for (uint32_t i = 0; i + 8 < n; i += 8) std::memcpy(to + i, from + i, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
}

enum : uint32_t {
    // A symbol takes at most 15 + 5 + 15 + 13 bits; a refill holds at least 56.
    kFastInputMargin = 8,
    // The match copy writes up to 7 bytes past its end: they must be neither pending nor past the
    // window's end.
    kFastMaxPending = INFLATE_WINDOW_SIZE - 258 - 8,
    kFastMaxWritePosition = INFLATE_WINDOW_SIZE - 258 - 8
};

// Decodes literal/length symbols and their matches while at least kFastInputMargin input bytes
// remain and the window's end is not near, exactly as states 17 to 21 would, stopping after the
// symbol that makes a flush due. Returns the next state: 17 (go on carefully), 19 (a length is
// decoded, its distance is left to the careful step), 22 (a flush is due) or 23 (end of block).
int32_t DecodeFast(InflateState* s) {
    const uint8_t* in = s->inputPointer;
    const uint8_t* const inStart = in;
    const uint8_t* const inEnd = in + s->inputLeft;
    uint64_t bitBuffer = s->bitBuffer;
    uint32_t bitsHeld = s->bitsHeld;
    uint8_t* const window = s->window;
    uint32_t to = s->writePosition;
    uint32_t pending = s->pending;
    const uint32_t flushAt = std::min<uint32_t>(static_cast<uint32_t>(s->outputLeft), s->flushThreshold);
    const uint32_t* literalLookup = s->literalLookup;
    const uint32_t* distanceLookup = s->distanceLookup;
    const uint32_t literalMask = (1u << INFLATE_LITERAL_LOOKUP_BITS) - 1;
    const uint32_t distanceMask = (1u << INFLATE_DISTANCE_LOOKUP_BITS) - 1;
    int32_t next = kLiteral;

    for (;;) {
        if (pending > kFastMaxPending || to > kFastMaxWritePosition ||
            static_cast<size_t>(inEnd - in) < kFastInputMargin)
            break;
        // The bits above bitsHeld are either 0 or the stream's own next bits, so OR-ing the next
        // eight bytes in keeps the buffer right.
        bitBuffer |= Load64(in) << bitsHeld;
        in += (63 - bitsHeld) >> 3;
        bitsHeld |= 56;

        uint32_t entry = literalLookup[bitBuffer & literalMask];
        if (entry == 0) {
            uint32_t symbol = 0;
            int32_t length = 0;
            if (HuffmanDecode(s->literalTable, static_cast<uint32_t>(bitBuffer), 32, &symbol, &length) != 0) break;
            entry = LiteralEntry(symbol, static_cast<uint32_t>(length));
            if (entry == 0) break;
        }
        bitBuffer >>= entry & 31;
        bitsHeld -= entry & 31;
        uint32_t kind = entry & (7u << 5);
        if (kind == kKindLiteral) {
            window[to++] = static_cast<uint8_t>(entry >> 16);
            if (++pending >= flushAt) {
                next = kFlush;
                break;
            }
            continue;
        }
        if (kind == kKindEnd) {
            next = kFlushEnd;
            break;
        }
        uint32_t extra = (entry >> 8) & 15;
        uint32_t length = (entry >> 16) + static_cast<uint32_t>(bitBuffer & ((1u << extra) - 1));
        bitBuffer >>= extra;
        bitsHeld -= extra;

        entry = distanceLookup[bitBuffer & distanceMask];
        if (entry == 0) {
            uint32_t code = 0;
            int32_t codeLength = 0;
            if (s->blockType == 2 &&
                HuffmanDecode(s->distanceTable, static_cast<uint32_t>(bitBuffer), 32, &code, &codeLength) == 0)
                entry = DistanceEntry(code, static_cast<uint32_t>(codeLength));
            if (entry == 0) {
                s->matchLength = static_cast<uint16_t>(length);
                next = kDistance;
                break;
            }
        }
        bitBuffer >>= entry & 31;
        bitsHeld -= entry & 31;
        extra = (entry >> 8) & 15;
        uint32_t distance = (entry >> 16) + static_cast<uint32_t>(bitBuffer & ((1u << extra) - 1));
        bitBuffer >>= extra;
        bitsHeld -= extra;

        uint8_t* out = window + to;
        if (distance <= to) {
            const uint8_t* from = out - distance;
            if (distance >= 8) {
                uint8_t* end = out + length;
                do {
                    std::memcpy(out, from, 8);
                    out += 8;
                    from += 8;
                } while (out < end);
            } else if (distance == 1) {
                std::memset(out, *from, length);
            } else {
                for (uint32_t i = 0; i < length; ++i) out[i] = from[i];
            }
        } else {
            // The reference reaches back across the window's start (or before the first byte
            // ever produced, to the initial zeros): its bytes come from the window's end first.
            uint32_t from = to + s->windowSize - distance;
            if (distance >= length) {
                uint32_t first = std::min(length, s->windowSize - from);
                CopyShort(out, window + from, first);
                CopyShort(out + first, window, length - first);
            } else {
                for (uint32_t i = 0; i < length; ++i) {
                    out[i] = window[from];
                    if (++from == s->windowSize) from = 0;
                }
            }
        }
        to += length;
        pending += length;
        if (pending >= flushAt) {
            next = kFlush;
            break;
        }
    }

    // Whole bytes loaded here and not used go back to the input, so that at most 32 bits stay
    // held, as the careful steps expect.
    uint32_t giveBack = std::min<uint32_t>(bitsHeld >> 3, static_cast<uint32_t>(in - inStart));
    in -= giveBack;
    bitsHeld -= giveBack * 8;
    s->bitBuffer = static_cast<uint32_t>(bitBuffer & ((uint64_t{1} << bitsHeld) - 1));
    s->bitsHeld = static_cast<uint8_t>(bitsHeld);
    s->inputPointer = in;
    s->inputLeft = static_cast<int32_t>(inEnd - in);
    s->writePosition = static_cast<uint16_t>(to == s->windowSize ? 0 : to);
    s->pending = static_cast<uint16_t>(pending);
    return next;
}

// --- the state machine ---------------------------------------------------------------------

void FreeTables(InflateState* s) {
    HuffmanFree(&s->codeLengthTable);
    HuffmanFree(&s->literalTable);
    HuffmanFree(&s->distanceTable);
}

int32_t StartFixedBlock(InflateState* s) {
    if (HuffmanCreate(288, &s->literalTable) != 0) return ZAMPDF_ERR_MEMORY;
    uint8_t lengths[288];
    std::memset(lengths, 8, 144);
    std::memset(lengths + 144, 9, 112);
    std::memset(lengths + 256, 7, 24);
    std::memset(lengths + 280, 8, 8);
    int32_t result = AddCodesAndBuild(s->literalTable, lengths, 288);
    if (result != 0) return result;
    BuildLiteralLookup(s);
    BuildDistanceLookup(s);
    return 0;
}

int32_t Step(InflateState* s) {
    int32_t result = 0;
    uint32_t symbol = 0;
    for (;;) {
        switch (s->state) {
        case kStart:
            s->windowSize = INFLATE_WINDOW_SIZE;
            s->flushThreshold = INFLATE_FLUSH_THRESHOLD;
            s->state = kHeader;
            break;

        case kHeader: {
            if ((result = NeedBits(s, 16)) != 0) return result;
            uint32_t cmf = Bits(s, 8);
            uint32_t flg = (s->bitBuffer >> 8) & 0xFF;
            if ((cmf * 256 + flg) % 31 != 0) return INFLATE_ERR_HEADER_CHECK;
            if ((cmf & 15) != 8) return INFLATE_ERR_METHOD;
            if (flg & 0x20) return INFLATE_ERR_DICTIONARY;
            DropBits(s, 16);
            s->state = kBlockHeader;
            break;
        }

        case kBlockHeader:
            if ((result = NeedBits(s, 3)) != 0) return result;
            if (Bits(s, 1)) s->finalBlock = 1;
            s->blockType = static_cast<uint8_t>(Bits(s, 3) >> 1);
            DropBits(s, 3);
            if (s->blockType != 0) CommitHistory(s);
            if (s->blockType == 0) {
                DropBits(s, s->bitsHeld & 7);
                s->state = kStoredLength;
            } else if (s->blockType == 1) {
                if ((result = StartFixedBlock(s)) != 0) return result;
                s->state = kLiteral;
            } else if (s->blockType == 2) {
                s->state = kDynamicHeader;
            } else {
                return INFLATE_ERR_BLOCK_TYPE;
            }
            break;

        case kDynamicHeader:
            if ((result = NeedBits(s, 14)) != 0) return result;
            s->literalCount = 257 + static_cast<int32_t>(Bits(s, 5));
            s->distanceCount = 1 + static_cast<int32_t>((s->bitBuffer >> 5) & 31);
            s->codeLengthCount = 4 + static_cast<int32_t>((s->bitBuffer >> 10) & 15);
            if (HuffmanCreate(s->literalCount, &s->literalTable) != 0 ||
                HuffmanCreate(s->codeLengthCount, &s->codeLengthTable) != 0 ||
                HuffmanCreate(s->distanceCount, &s->distanceTable) != 0)
                return ZAMPDF_ERR_MEMORY;
            DropBits(s, 14);
            s->codeLengthIndex = 0;
            s->literalIndex = 0;
            s->distanceIndex = 0;
            s->state = kCodeLengthLengths;
            break;

        case kStoredLength:
            if ((result = NeedBits(s, 16)) != 0) return result;
            s->storedRemaining = static_cast<uint16_t>(Bits(s, 16));
            DropBits(s, 16);
            s->state = kStoredComplement;
            break;

        case kStoredComplement:
            if ((result = NeedBits(s, 16)) != 0) return result;
            if (Bits(s, 16) != static_cast<uint16_t>(~s->storedRemaining)) return INFLATE_ERR_STORED_LENGTH;
            DropBits(s, 16);
            s->state = kStoredCopy;
            break;

        case kStoredCopy:
            if ((result = CopyStored(s)) != 0) return result;
            s->state = kBlockEnd;
            break;

        case kCodeLengthLengths:
            while (s->codeLengthIndex < s->codeLengthCount) {
                if ((result = NeedBits(s, 3)) != 0) return result;
                HuffmanAddCode(s->codeLengthTable, kCodeLengthOrder[s->codeLengthIndex],
                               static_cast<int32_t>(Bits(s, 3)));
                DropBits(s, 3);
                ++s->codeLengthIndex;
            }
            if (HuffmanBuild(s->codeLengthTable) != 0) return ZAMPDF_ERR_MEMORY;
            s->state = kLiteralLengths;
            break;

        case kLiteralLengths:
            while (s->literalIndex < s->literalCount) {
                if ((result = DecodeSymbol(s, s->codeLengthTable, &symbol)) != 0) return result;
                if (symbol < 16) {
                    if ((result = AddLengths(s, static_cast<uint8_t>(symbol), 1)) != 0) return result;
                } else if (symbol == 16) {
                    // No length precedes the first one: there is nothing to repeat.
                    if (s->literalIndex == 0) return INFLATE_ERR_CODE;
                    s->state = kLiteralRepeat;
                    break;
                } else if (symbol == 17 || symbol == 18) {
                    s->runExtraBits = symbol == 17 ? 3 : 7;
                    s->runBase = symbol == 17 ? 3 : 11;
                    s->state = kLiteralZeroRun;
                    break;
                } else {
                    return INFLATE_ERR_CODE_LENGTH;
                }
            }
            if (s->state != kLiteralLengths) break;
            if ((result = AddCodesAndBuild(s->literalTable, s->literalLengths, s->literalCount)) != 0) return result;
            BuildLiteralLookup(s);
            if (s->distanceIndex == 0) s->previousDistanceLength = s->previousLiteralLength;
            s->state = kDistanceLengths;
            break;

        case kLiteralRepeat:
            if ((result = NeedBits(s, 2)) != 0) return result;
            result = AddLengths(s, s->previousLiteralLength, 3 + static_cast<int32_t>(Bits(s, 2)));
            if (result != 0) return result;
            DropBits(s, 2);
            s->state = kLiteralLengths;
            break;

        case kLiteralZeroRun:
            if ((result = NeedBits(s, s->runExtraBits)) != 0) return result;
            result = AddLengths(s, 0, s->runBase + static_cast<int32_t>(Bits(s, s->runExtraBits)));
            if (result != 0) return result;
            DropBits(s, s->runExtraBits);
            s->state = kLiteralLengths;
            break;

        case kDistanceLengths:
            while (s->distanceIndex < s->distanceCount) {
                if ((result = DecodeSymbol(s, s->codeLengthTable, &symbol)) != 0) return result;
                if (symbol < 16) {
                    if ((result = AddLengths(s, static_cast<uint8_t>(symbol), 1)) != 0) return result;
                } else if (symbol == 16) {
                    s->state = kDistanceRepeat;
                    break;
                } else if (symbol == 17) {
                    s->state = kDistanceShortZeroRun;
                    break;
                } else if (symbol == 18) {
                    s->state = kDistanceLongZeroRun;
                    break;
                } else {
                    return INFLATE_ERR_CODE_LENGTH;
                }
            }
            if (s->state != kDistanceLengths) break;
            if ((result = AddCodesAndBuild(s->distanceTable, s->distanceLengths, s->distanceCount)) != 0) return result;
            BuildDistanceLookup(s);
            s->state = kLiteral;
            break;

        case kDistanceRepeat:
            if ((result = NeedBits(s, 2)) != 0) return result;
            result = AddLengths(s, s->previousDistanceLength, 3 + static_cast<int32_t>(Bits(s, 2)));
            if (result != 0) return result;
            DropBits(s, 2);
            s->state = kDistanceLengths;
            break;

        case kDistanceShortZeroRun:
            if ((result = NeedBits(s, 3)) != 0) return result;
            if ((result = AddLengths(s, 0, 3 + static_cast<int32_t>(Bits(s, 3)))) != 0) return result;
            DropBits(s, 3);
            s->state = kDistanceLengths;
            break;

        case kDistanceLongZeroRun:
            if ((result = NeedBits(s, 7)) != 0) return result;
            if ((result = AddLengths(s, 0, 11 + static_cast<int32_t>(Bits(s, 7)))) != 0) return result;
            DropBits(s, 7);
            s->state = kDistanceLengths;
            break;

        case kLiteral:
            if (s->inputLeft >= static_cast<int32_t>(kFastInputMargin)) {
                int32_t next = DecodeFast(s);
                if (next != kLiteral) {
                    s->state = next;
                    break;
                }
            }
            if ((result = DecodeSymbol(s, s->literalTable, &symbol)) != 0) return result;
            if (symbol < 256) {
                s->state = PutLiteral(s, static_cast<uint8_t>(symbol));
            } else if (symbol == kEndOfBlock) {
                s->state = kFlushEnd;
            } else if (symbol < kLengthSymbols) {
                uint32_t code = symbol - 257;
                if (kLengthExtra[code] == 0) {
                    s->matchLength = kLengthBase[code];
                    s->state = kDistance;
                } else {
                    s->savedCode = static_cast<int32_t>(code);
                    s->state = kLengthExtraBits;
                }
            } else {
                return INFLATE_ERR_CODE;
            }
            break;

        case kLengthExtraBits: {
            int32_t extra = kLengthExtra[s->savedCode];
            if ((result = NeedBits(s, extra)) != 0) return result;
            s->matchLength = static_cast<uint16_t>(kLengthBase[s->savedCode] + Bits(s, extra));
            DropBits(s, extra);
            s->state = kDistance;
            break;
        }

        case kDistance:
            if (s->blockType == 2) {
                if ((result = DecodeSymbol(s, s->distanceTable, &symbol)) != 0) return result;
            } else {
                if ((result = NeedBits(s, 5)) != 0) return result;
                symbol = ReverseBits(Bits(s, 5), 5);
                DropBits(s, 5);
            }
            if (symbol >= kDistanceCodes) return INFLATE_ERR_CODE;
            if (kDistanceExtra[symbol] == 0) {
                s->matchDistance = kDistanceBase[symbol];
                s->state = kCopy;
            } else {
                s->savedCode = static_cast<int32_t>(symbol);
                s->state = kDistanceExtraBits;
            }
            break;

        case kDistanceExtraBits: {
            int32_t extra = kDistanceExtra[s->savedCode];
            if ((result = NeedBits(s, extra)) != 0) return result;
            s->matchDistance = static_cast<uint16_t>(kDistanceBase[s->savedCode] + Bits(s, extra));
            DropBits(s, extra);
            s->state = kCopy;
            break;
        }

        case kCopy:
            s->state = CopyMatch(s);
            break;

        case kFlush:
            if (!FlushDue(s)) {
                s->state = kLiteral;
                break;
            }
            Flush(s);
            if (s->outputLeft == 0) return INFLATE_OUTPUT_FULL;
            break;

        case kFlushEnd:
            if (s->pending == 0) {
                s->state = kBlockEnd;
                break;
            }
            Flush(s);
            if (s->outputLeft == 0) return INFLATE_OUTPUT_FULL;
            break;

        case kBlockEnd:
            FreeTables(s);
            if (s->finalBlock) return INFLATE_STREAM_END;
            s->state = kBlockHeader;
            break;

        default:
            return INFLATE_ERR_CODE;
        }
    }
}

}  // namespace

int32_t InflateDecode(InflateState* s) {
    if (!s) return ZAMPDF_ERR_RANGE;
    if (s->error != 0) return s->error;
    int32_t result = Step(s);
    CommitHistory(s);
    if (result == INFLATE_INPUT_EXHAUSTED) {
        // Everything decoded so far belongs to the output, also when the input ends mid-block.
        Flush(s);
    } else if (result < 0) {
        s->error = result;
    }
    return result;
}

int32_t InflateCreate(InflateStream* stream) {
    if (!stream) return ZAMPDF_ERR_RANGE;
    auto* state = static_cast<InflateState*>(MemAlloc(sizeof(InflateState), MEM_ZERO));
    if (!state) return ZAMPDF_ERR_MEMORY;
    stream->state = state;
    return 0;
}

void InflateSetOutput(InflateStream* stream, uint8_t* buffer, int32_t size) {
    if (!stream || !stream->state) return;
    stream->outputStart = buffer;
    stream->outputPosition = buffer;
    stream->outputSize = size;
    stream->state->outputPointer = buffer;
    stream->state->outputLeft = size < 0 ? 0 : size;
}

void InflateSetInput(InflateStream* stream, const uint8_t* data, int32_t length) {
    if (!stream || !stream->state) return;
    stream->input = data;
    stream->inputLength = length;
    stream->state->inputPointer = data;
    stream->state->inputLeft = length < 0 ? 0 : length;
}

int32_t InflateRun(InflateStream* stream) {
    if (!stream || !stream->state) return ZAMPDF_ERR_RANGE;
    int32_t result = InflateDecode(stream->state);
    stream->outputPosition = stream->state->outputPointer;
    if (result < 1 || result > 3) return -1;
    return result;
}

int32_t InflateFree(InflateStream* stream) {
    if (!stream || !stream->state) return 0;
    FreeTables(stream->state);
    MemFree(stream->state);
    stream->state = nullptr;
    return 0;
}
