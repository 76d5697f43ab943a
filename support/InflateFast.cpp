// The fast loop of the inflate decoder: a 64-bit bit buffer refilled eight bytes at a time, one
// look-up for a literal, two literals, a length or the end of the block, matches copied 8 or 16
// bytes at a time straight into the output, while plenty of input and output remain. The state
// machine in Inflate.cpp takes over at every edge.
#include <algorithm>
#include <cstring>

#include "support/InflateInternal.h"

namespace inflate {

namespace {

// Look-up values: bits 0-4 the bits to drop, the code's and (for a length or distance) its extra
// bits (0: decode carefully; in a sub-table, the code's bits after the look-up bits), bits 5-7 the
// kind, bits 8-11 the code's bits of a length or distance, bits 16-31 the base length or distance,
// or the literal bytes (the first in bits 16-23, a second in bits 24-31). The kinds of literals
// count the bytes they write.
enum : uint32_t {
    kKindLiteral = 1u << 5,
    kKindTwoLiterals = 2u << 5,
    kKindLength = 3u << 5,
    kKindEnd = 4u << 5,
    kKindDistance = 5u << 5,
    kKindSubtable = 6u << 5,   // bits 0-4 the look-up bits, 8-11 the sub-table's, 16-31 its start
    kKindMask = 7u << 5
};

uint32_t LiteralEntry(uint32_t symbol, uint32_t length) {
    if (symbol < 256) return symbol << 16 | kKindLiteral | length;
    if (symbol == kEndOfBlock) return kKindEnd | length;
    if (symbol < kLengthSymbols) {
        uint32_t code = symbol - 257;
        return static_cast<uint32_t>(kLengthBase[code]) << 16 | length << 8 | kKindLength | (length + kLengthExtra[code]);
    }
    return 0;
}

uint32_t DistanceEntry(uint32_t code, uint32_t length) {
    if (code >= kDistanceCodes) return 0;
    return static_cast<uint32_t>(kDistanceBase[code]) << 16 | length << 8 | kKindDistance | (length + kDistanceExtra[code]);
}

// The extra bits of a length or distance value: those after its code, within the value's bits.
inline uint32_t ExtraBits(uint64_t bitBuffer, uint32_t entry) {
    return static_cast<uint32_t>((bitBuffer & ((uint64_t{1} << (entry & 31)) - 1)) >> ((entry >> 8) & 15));
}

// The index in a look-up of the value for the bits after a sub-table link's.
inline uint32_t SubtableIndex(uint64_t bitBuffer, uint32_t link) {
    return (link >> 16) + static_cast<uint32_t>((bitBuffer >> (link & 31)) & ((1u << ((link >> 8) & 15)) - 1));
}

inline uint64_t Load64(const uint8_t* p) {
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

inline void Store64(uint8_t* p, uint64_t value) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::memcpy(p, &value, 8);
#else
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
#endif
}

// A distance below 8 as the smallest multiple of it that is at least 8: once the first 8 bytes of
// the match are written one by one, the output repeats with that period too, and 8-byte pieces
// from that far back no longer overlap their destination.
const uint8_t kPeriodOfAtLeast8[8] = {0, 8, 8, 9, 8, 10, 12, 14};

// Writes a match of `length` bytes at `distance` (at most the bytes before out in the output),
// up to 29 bytes past its end (32 bytes for any match of at most 32, so that the short matches that
// are most of them take no loop), 15 past the end of a longer one.
inline void CopyMatchFast(uint8_t* out, uint32_t length, uint32_t distance) {
    uint8_t* const end = out + length;
    const uint8_t* from = out - distance;
    if (distance >= 16) {
        std::memcpy(out, from, 16);
        std::memcpy(out + 16, from + 16, 16);
        if (length <= 32) return;
        out += 32;
        from += 32;
        do {
            std::memcpy(out, from, 16);
            out += 16;
            from += 16;
        } while (out < end);
    } else if (distance >= 8) {
        // Each piece reads bytes at least 8 before it, which the pieces before have written.
        for (int k = 0; k < 4; ++k) std::memcpy(out + 8 * k, from + 8 * k, 8);
        if (length <= 32) return;
        out += 32;
        from += 32;
        do {
            std::memcpy(out, from, 8);
            out += 8;
            from += 8;
        } while (out < end);
    } else if (distance == 1) {
        if (length > 32) {
            std::memset(out, *from, length);
            return;
        }
        uint64_t pattern = *from * uint64_t{0x0101010101010101};
        for (int k = 0; k < 4; ++k) Store64(out + 8 * k, pattern);
    } else {
        for (int i = 0; i < 8; ++i) out[i] = from[i];
        out += 8;
        from = out - kPeriodOfAtLeast8[distance];
        while (out < end) {
            std::memcpy(out, from, 8);
            out += 8;
            from += 8;
        }
    }
}

}  // namespace

// After a refill (56 bits), two literal look-ups and a length with its extra bits leave enough
// bits for the distance code's look-up before the next refill.
static_assert(56 - 2 * kInflateLiteralLookupBits - (kInflateLiteralLookupBits + 5) >= 15,
              "the literal look-up is too wide for the fast loop's refills");

int32_t InflateFast(InflateState* s) {
    const uint8_t* in = s->inputPointer;
    const uint8_t* const inStart = in;
    const uint8_t* const inEnd = in + s->inputLeft;
    const uint8_t* const inLimit = inEnd - kFastInputMargin;
    uint8_t* out = s->outputPointer;
    uint8_t* const outEnd = out + s->outputLeft;
    uint8_t* const outLimit = outEnd - kFastOutputMargin;
    const uint8_t* const historyStart = s->historyStart;
    uint64_t bitBuffer = s->bitBuffer;
    uint32_t bitsHeld = s->bitsHeld;
    const uint32_t* const literalLookup = s->literalLookup;
    const uint32_t* const distanceLookup = s->distanceLookup;
    const uint64_t literalMask = (1u << kInflateLiteralLookupBits) - 1;
    const uint64_t distanceMask = (1u << kInflateDistanceLookupBits) - 1;
    int32_t next = kLiteral;

    // The bits above bitsHeld are either 0 or the stream's own next bits, so OR-ing the next eight
    // bytes in keeps the buffer right; at least 56 bits are held after it.
    auto refill = [&] {
        bitBuffer |= Load64(in) << bitsHeld;
        in += (63 - bitsHeld) >> 3;
        bitsHeld |= 56;
    };
    auto drop = [&](uint32_t n) {
        bitBuffer >>= n;
        bitsHeld -= n;
    };

    // Each round starts with the buffer refilled and the next literal/length value looked up: the
    // round's end refills and looks up again before its match is copied, so that the look-up's
    // latency passes during the copy.
    refill();
    uint32_t entry = literalLookup[bitBuffer & literalMask];
    while (in <= inLimit && out <= outLimit) {
        if ((entry & kKindMask) < kKindLength && entry != 0) {
            // Literals: one or two bytes, then up to two more look-ups before a refill. Each takes
            // at most 11 bits of the 56: a length and its extra bits after two of them still find
            // 34 bits held.
            drop(entry & 31);
            out[0] = static_cast<uint8_t>(entry >> 16);
            out[1] = static_cast<uint8_t>(entry >> 24);
            out += (entry & kKindMask) >> 5;
            entry = literalLookup[bitBuffer & literalMask];
            uint32_t kind = entry & kKindMask;
            if (kind < kKindLength) {
                if (entry == 0) break;
                drop(entry & 31);
                out[0] = static_cast<uint8_t>(entry >> 16);
                out[1] = static_cast<uint8_t>(entry >> 24);
                out += kind >> 5;
                entry = literalLookup[bitBuffer & literalMask];
                kind = entry & kKindMask;
                if (kind < kKindLength) {
                    if (entry == 0) break;
                    drop(entry & 31);
                    out[0] = static_cast<uint8_t>(entry >> 16);
                    out[1] = static_cast<uint8_t>(entry >> 24);
                    out += kind >> 5;
                    refill();
                    entry = literalLookup[bitBuffer & literalMask];
                    continue;
                }
            }
            if (kind == kKindSubtable) {
                refill();
                continue;
            }
        } else if ((entry & kKindMask) == kKindSubtable) {
            // A code longer than the look-up: the rest of it indexes its prefix's sub-table. An
            // invalid code is left whole to the careful step.
            const uint32_t link = entry;
            entry = literalLookup[SubtableIndex(bitBuffer, link)];
            if (entry == 0) break;
            drop(link & 31);
            if ((entry & kKindMask) == kKindLiteral) {
                drop(entry & 31);
                *out++ = static_cast<uint8_t>(entry >> 16);
                refill();
                entry = literalLookup[bitBuffer & literalMask];
                continue;
            }
        } else if (entry == 0) {
            break;   // an invalid code, reported by the careful step
        }
        if ((entry & kKindMask) == kKindEnd) {
            drop(entry & 31);
            next = kBlockEnd;
            break;
        }
        uint32_t length = (entry >> 16) + ExtraBits(bitBuffer, entry);
        drop(entry & 31);

        // At least 18 bits are still held, enough for the distance code (at most 15): it is looked
        // up while the buffer is refilled for its extra bits.
        entry = distanceLookup[bitBuffer & distanceMask];
        refill();
        if ((entry & kKindMask) == kKindSubtable) {
            const uint32_t link = entry;
            entry = distanceLookup[SubtableIndex(bitBuffer, link)];
            if (entry != 0) drop(link & 31);
        }
        if (entry == 0) {
            s->matchLength = static_cast<uint16_t>(length);
            next = kDistance;
            break;
        }
        uint32_t distance = (entry >> 16) + ExtraBits(bitBuffer, entry);
        drop(entry & 31);

        refill();
        entry = literalLookup[bitBuffer & literalMask];
        if (distance <= static_cast<uint32_t>(out - historyStart)) {
            CopyMatchFast(out, length, distance);
            out += length;
        } else {
            out = CopyFromHistory(s, out, length, distance);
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
    s->outputLeft = static_cast<int32_t>(outEnd - out);
    s->outputPointer = out;
    return next;
}

namespace {

// Fills lookup from the code lengths of an alphabet: at the index of each value of the next
// `bits` input bits, value(symbol, length) where those bits begin with a code of at most `bits`
// bits; a link to a sub-table where they begin longer codes, the sub-table indexed by the bits
// after them and as wide as the longest code less `bits`; 0 elsewhere (unused prefixes, and
// every index of an over-subscribed alphabet, which no prefix code has). Codes are canonical
// (RFC 1951 3.2.2).
template <typename Value>
void FillLookup(const uint8_t* lengths, int32_t count, uint32_t bits, uint32_t* lookup, Value value) {
    std::memset(lookup, 0, sizeof(uint32_t) << bits);
    uint32_t lengthCount[kHuffmanMaxCodeLength + 1] = {};
    for (int32_t i = 0; i < count; ++i) ++lengthCount[lengths[i]];
    uint32_t nextCode[kHuffmanMaxCodeLength + 1] = {};
    uint32_t code = 0, longest = 0;
    for (uint32_t length = 1; length <= kHuffmanMaxCodeLength; ++length) {
        code = (code + lengthCount[length - 1] * (length > 1)) << (length > 1);
        if (code + lengthCount[length] > (1u << length)) return;
        nextCode[length] = code;
        if (lengthCount[length] != 0) longest = length;
    }
    const uint32_t subBits = longest > bits ? longest - bits : 0;
    uint32_t nextSubtable = 1u << bits;
    for (int32_t symbol = 0; symbol < count; ++symbol) {
        uint32_t length = lengths[symbol];
        if (length == 0) continue;
        uint32_t reversed = ReverseBits(nextCode[length]++, static_cast<int32_t>(length));
        if (length <= bits) {
            uint32_t v = value(static_cast<uint32_t>(symbol), length);
            for (uint32_t i = reversed; i < (1u << bits); i += 1u << length) lookup[i] = v;
            continue;
        }
        uint32_t& link = lookup[reversed & ((1u << bits) - 1)];
        if (link == 0) {
            std::memset(lookup + nextSubtable, 0, sizeof(uint32_t) << subBits);
            link = nextSubtable << 16 | subBits << 8 | kKindSubtable | bits;
            nextSubtable += 1u << subBits;
        }
        uint32_t* subtable = lookup + (link >> 16);
        uint32_t v = value(static_cast<uint32_t>(symbol), length - bits);
        for (uint32_t i = reversed >> bits; i < (1u << subBits); i += 1u << (length - bits)) subtable[i] = v;
    }
}

}  // namespace

void BuildLiteralLookup(InflateState* s, const uint8_t* lengths, int32_t count) {
    uint32_t* lookup = s->literalLookup;
    const uint32_t bits = kInflateLiteralLookupBits;
    FillLookup(lengths, count, bits, lookup, LiteralEntry);
    uint32_t shortest = kHuffmanMaxCodeLength + 1;
    for (int32_t symbol = 0; symbol < count && symbol < 256; ++symbol)
        if (lengths[symbol] != 0 && lengths[symbol] < shortest) shortest = lengths[symbol];
    // No two literal codes fit the look-up's bits together.
    if (2 * shortest > bits) return;
    // From the top down, so that the bits after a literal's code (a smaller index) still hold
    // the value of the code that follows alone: two literals whose codes fit the look-up's bits
    // together become one value.
    for (uint32_t i = 1u << bits; i-- > 0;) {
        uint32_t first = lookup[i];
        if ((first & kKindMask) != kKindLiteral) continue;
        uint32_t length = first & 31;
        uint32_t second = lookup[i >> length];
        if ((second & kKindMask) == kKindLiteral && (second & 31) <= bits - length)
            lookup[i] = (first & 0xFF0000) | (second & 0xFF0000) << 8 | kKindTwoLiterals | (length + (second & 31));
    }
}

void BuildDistanceLookup(InflateState* s, const uint8_t* lengths, int32_t count) {
    FillLookup(lengths, count, kInflateDistanceLookupBits, s->distanceLookup, DistanceEntry);
}

}  // namespace inflate
