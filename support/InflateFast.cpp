// The fast loop of the inflate decoder: whole literal/length and distance codes looked up from
// a 64-bit bit buffer, matches copied in 8-byte pieces, while plenty of input and window remain.
// The state machine in Inflate.cpp takes over at every edge.
#include <algorithm>
#include <cstring>

#include "support/InflateInternal.h"

namespace inflate {

namespace {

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
    // The match copy writes up to 7 bytes past its end: they must be neither pending nor past the
    // window's end.
    kFastMaxPending = kInflateWindowSize - 258 - 8,
    kFastMaxWritePosition = kInflateWindowSize - 258 - 8
};

}  // namespace

int32_t InflateFast(InflateState* s) {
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
    const uint32_t literalMask = (1u << kInflateLiteralLookupBits) - 1;
    const uint32_t distanceMask = (1u << kInflateDistanceLookupBits) - 1;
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

void BuildLiteralLookup(InflateState* s) {
    uint32_t* lookup = s->literalLookup;
    HuffmanExpandLookup(s->literalTable, kInflateLiteralLookupBits, lookup);
    for (uint32_t& value : s->literalLookup)
        if (value != 0) value = LiteralEntry(value & 0xFFFF, value >> 16);
}

void BuildDistanceLookup(InflateState* s) {
    if (s->blockType == 1) {
        for (uint32_t i = 0; i < (1u << kInflateDistanceLookupBits); ++i)
            s->distanceLookup[i] = DistanceEntry(ReverseBits(i & 31, 5), 5);
        return;
    }
    HuffmanExpandLookup(s->distanceTable, kInflateDistanceLookupBits, s->distanceLookup);
    for (uint32_t& value : s->distanceLookup)
        if (value != 0) value = DistanceEntry(value & 0xFFFF, value >> 16);
}

}  // namespace inflate
