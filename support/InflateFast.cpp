// The fast loop of the inflate decoder: a 64-bit bit buffer refilled a word at a time without a
// branch, one look-up for a literal, two literals, a length with its extra bits or the end of the
// block, up to three look-ups between refills, matches copied 16 or 8 bytes at a time straight
// into the output, while input remains for the longest round and output room for the longest
// match. The state machine in Inflate.cpp takes over at every edge. On x86-64 processors with
// BMI2 the same loop runs compiled for it (shifts and masks by a variable count in one
// instruction each).
#include <algorithm>
#include <cstring>

#include "support/InflateInternal.h"

#if defined(__GNUC__) && defined(__x86_64__)
#define INFLATE_FAST_INLINE inline __attribute__((always_inline))
#define INFLATE_FAST_BMI2 1
#else
#define INFLATE_FAST_INLINE inline
#define INFLATE_FAST_BMI2 0
#endif

namespace inflate {

namespace {

// Look-up values. Bits 0-7: the bits to drop, the code's and (for a length or distance) its extra
// bits; in a sub-table the code's bits after the look-up's. Bits 8-11: the code's own bits of a
// length or distance (the extra bits follow them), the count of bytes of a literal value, or the
// width of a sub-table. Bits 16-31: the base length or distance, the literal bytes (the first in
// bits 16-23, a second in bits 24-31), or the start of a sub-table. Lengths and distances carry
// no flag, so bits 8-15 of theirs are the code's bits alone.
enum : uint32_t {
    kEntryLiteral = 1u << 15,
    kEntryExceptional = 1u << 14,      // a sub-table link, the end of the block, or no code
    kEntrySubtable = 1u << 13,         // bits 0-7 the look-up bits, 8-11 the sub-table's
    kEntryEnd = 1u << 12,
    kEntryInvalid = kEntryExceptional  // no code: decoded by the careful step, which reports it
};

uint32_t LiteralEntry(uint32_t symbol, uint32_t length) {
    if (symbol < 256) return symbol << 16 | 1u << 8 | kEntryLiteral | length;
    if (symbol == kEndOfBlock) return kEntryExceptional | kEntryEnd | length;
    if (symbol < kLengthSymbols) {
        uint32_t code = symbol - 257;
        return static_cast<uint32_t>(kLengthBase[code]) << 16 | length << 8 | (length + kLengthExtra[code]);
    }
    return kEntryInvalid;
}

uint32_t DistanceEntry(uint32_t code, uint32_t length) {
    if (code >= kDistanceCodes) return kEntryInvalid;
    return static_cast<uint32_t>(kDistanceBase[code]) << 16 | length << 8 | (length + kDistanceExtra[code]);
}

// The base plus the extra bits of a length or distance value: the bits after its code, within
// the value's bits, of the buffer as it was before the value was dropped.
INFLATE_FAST_INLINE uint32_t BasePlusExtra(uint64_t savedBits, uint32_t entry) {
    const uint64_t valueBits = savedBits & ((uint64_t{1} << static_cast<uint8_t>(entry)) - 1);
    return (entry >> 16) + static_cast<uint32_t>(valueBits >> static_cast<uint8_t>(entry >> 8));
}

// The index in a look-up of the value for the bits after a sub-table link's.
INFLATE_FAST_INLINE uint32_t SubtableIndex(uint64_t bitBuffer, uint32_t link) {
    const uint64_t after = bitBuffer >> static_cast<uint8_t>(link);
    return (link >> 16) + static_cast<uint32_t>(after & ((uint64_t{1} << ((link >> 8) & 15)) - 1));
}

INFLATE_FAST_INLINE uint64_t Load64(const uint8_t* p) {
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

INFLATE_FAST_INLINE void Store64(uint8_t* p, uint64_t value) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::memcpy(p, &value, 8);
#else
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
#endif
}

// The two bytes of a literal value, bits 16-23 then 24-31, the second written whether or not the
// value holds it.
INFLATE_FAST_INLINE void StoreLiterals(uint8_t* p, uint32_t entry) {
    p[0] = static_cast<uint8_t>(entry >> 16);
    p[1] = static_cast<uint8_t>(entry >> 24);
}

INFLATE_FAST_INLINE void Copy16(uint8_t* to, const uint8_t* from) { std::memcpy(to, from, 16); }

// A distance below 8 as the smallest multiple of it that is at least 8: once the first 8 bytes of
// the match are written one by one, the output repeats with that period too, and 8-byte pieces
// from that far back no longer overlap their destination.
const uint8_t kPeriodOfAtLeast8[8] = {0, 8, 8, 9, 8, 10, 12, 14};

// Writes a match of `length` bytes at `distance` (at most the bytes before out in the output),
// up to 29 bytes past its end (32 bytes for any match of at most 32, so that the short matches that
// are most of them take no loop), 15 past the end of a longer one.
INFLATE_FAST_INLINE void CopyMatchFast(uint8_t* out, uint32_t length, uint32_t distance) {
    uint8_t* const end = out + length;
    const uint8_t* from = out - distance;
    if (distance >= 16) {
        Copy16(out, from);
        Copy16(out + 16, from + 16);
        if (length <= 32) return;
        out += 32;
        from += 32;
        do {
            Copy16(out, from);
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
        uint8_t pattern[16];
        const uint64_t word = *from * uint64_t{0x0101010101010101};
        Store64(pattern, word);
        Store64(pattern + 8, word);
        Copy16(out, pattern);
        Copy16(out + 16, pattern);
        if (length <= 32) return;
        out += 32;
        do {
            Copy16(out, pattern);
            out += 16;
        } while (out < end);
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

// After a refill (56 bits), three literal look-ups leave enough bits for the next look-up; two
// and a length with its extra bits leave enough for the distance code's look-up before the next
// refill; a distance code with its extra bits leaves enough for the next literal/length look-up.
static_assert(56 - 3 * kInflateLiteralLookupBits >= kInflateLiteralLookupBits,
              "the literal look-up is too wide for three literals per refill");
static_assert(56 - 2 * kInflateLiteralLookupBits - (15 + 5) >= kInflateDistanceLookupBits,
              "the literal look-up is too wide for the fast loop's refills");
static_assert(56 - (15 + 13) >= kInflateLiteralLookupBits, "the literal look-up is too wide after a distance");

// The loop itself, compiled once for every processor and once more for those with BMI2.
INFLATE_FAST_INLINE int32_t FastLoop(InflateState* s) {
    const uint8_t* in = s->inputPointer;
    const uint8_t* const inStart = in;
    const uint8_t* const inEnd = in + s->inputLeft;
    const uint8_t* const inLimit = inEnd - kFastInputMargin;
    uint8_t* out = s->outputPointer;
    uint8_t* const outEnd = out + s->outputLeft;
    uint8_t* const outLimit = outEnd - kFastOutputMargin;
    const uint8_t* const historyStart = s->historyStart;
    uint64_t bitBuffer = s->bitBuffer;
    // Only the low 8 bits count the bits held: the values dropped are subtracted whole, flags and
    // all, which leaves those bits right (the count never goes below 0 nor above 63).
    uint32_t bitsHeld = s->bitsHeld;
    const uint32_t* const literalLookup = s->literalCodes;
    const uint32_t* const distanceLookup = s->distanceCodes;
    const uint64_t literalMask = (1u << kInflateLiteralLookupBits) - 1;
    const uint64_t distanceMask = (1u << kInflateDistanceLookupBits) - 1;
    int32_t next = kLiteral;

// The bits above those held are either 0 or the stream's own next bits, so OR-ing the next eight
// bytes in keeps the buffer right; at least 56 bits are held after it.
#define INFLATE_REFILL()                                               \
    do {                                                               \
        bitBuffer |= Load64(in) << static_cast<uint8_t>(bitsHeld);     \
        in += 7 - ((bitsHeld >> 3) & 7);                               \
        bitsHeld |= 56;                                                \
    } while (0)
#define INFLATE_DROP(entry)                                            \
    do {                                                               \
        bitBuffer >>= static_cast<uint8_t>(entry);                     \
        bitsHeld -= (entry);                                           \
    } while (0)

    // Each round starts with the buffer refilled and the next literal/length value looked up: a
    // round ends by looking up again and refilling before its match is copied, so that the
    // look-up's latency passes during the copy.
    INFLATE_REFILL();
    uint32_t entry = literalLookup[bitBuffer & literalMask];
    while (in <= inLimit && out <= outLimit) {
        if (entry & kEntryLiteral) {
            // Literals: each value at most 11 bits of the 56. Up to three, then a refill; after
            // two, a length and its extra bits still find 34 bits held.
            INFLATE_DROP(entry);
            StoreLiterals(out, entry);
            out += (entry >> 8) & 3;
            entry = literalLookup[bitBuffer & literalMask];
            if (entry & kEntryLiteral) {
                INFLATE_DROP(entry);
                StoreLiterals(out, entry);
                out += (entry >> 8) & 3;
                entry = literalLookup[bitBuffer & literalMask];
                if (entry & kEntryLiteral) {
                    INFLATE_DROP(entry);
                    StoreLiterals(out, entry);
                    out += (entry >> 8) & 3;
                    entry = literalLookup[bitBuffer & literalMask];
                    INFLATE_REFILL();
                    continue;
                }
            }
        }
        if (entry & kEntryExceptional) {
            if (entry & kEntrySubtable) {
                // A code longer than the look-up: the rest of it indexes its prefix's sub-table.
                // An invalid code is left whole to the careful step.
                const uint32_t link = entry;
                entry = literalLookup[SubtableIndex(bitBuffer, link)];
                if (entry == kEntryInvalid) break;
                INFLATE_DROP(link);
                if (entry & kEntryLiteral) {
                    INFLATE_DROP(entry);
                    *out++ = static_cast<uint8_t>(entry >> 16);
                    entry = literalLookup[bitBuffer & literalMask];
                    INFLATE_REFILL();
                    continue;
                }
            }
            if (entry & kEntryEnd) {
                INFLATE_DROP(entry);
                next = kBlockEnd;
                break;
            }
            if (entry & kEntryExceptional) break;   // an invalid code, reported by the careful step
        }
        uint64_t saved = bitBuffer;
        INFLATE_DROP(entry);
        const uint32_t length = BasePlusExtra(saved, entry);

        // At least 14 bits are still held, enough for the distance code's look-up: it is looked
        // up while the buffer is refilled for the rest of the code and its extra bits.
        entry = distanceLookup[bitBuffer & distanceMask];
        INFLATE_REFILL();
        if (entry & kEntryExceptional) {
            if (entry & kEntrySubtable) {
                const uint32_t link = entry;
                entry = distanceLookup[SubtableIndex(bitBuffer, link)];
                if (entry != kEntryInvalid) INFLATE_DROP(link);
            }
            if (entry == kEntryInvalid) {
                s->matchLength = static_cast<uint16_t>(length);
                next = kDistance;
                break;
            }
        }
        saved = bitBuffer;
        INFLATE_DROP(entry);
        const uint32_t distance = BasePlusExtra(saved, entry);

        entry = literalLookup[bitBuffer & literalMask];
        INFLATE_REFILL();
        if (distance <= static_cast<uint32_t>(out - historyStart)) {
            CopyMatchFast(out, length, distance);
            out += length;
        } else {
            out = CopyFromHistory(s, out, length, distance);
        }
    }
#undef INFLATE_REFILL
#undef INFLATE_DROP

    // Whole bytes loaded here and not used go back to the input, so that at most 32 bits stay
    // held, as the careful steps expect.
    bitsHeld &= 0xFF;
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

int32_t FastLoopPlain(InflateState* s) { return FastLoop(s); }

#if INFLATE_FAST_BMI2
__attribute__((target("bmi2"))) int32_t FastLoopBmi2(InflateState* s) { return FastLoop(s); }

using FastLoopFunction = int32_t (*)(InflateState*);
const FastLoopFunction kFastLoop = __builtin_cpu_supports("bmi2") ? FastLoopBmi2 : FastLoopPlain;
#endif

}  // namespace

int32_t InflateFast(InflateState* s) {
#if INFLATE_FAST_BMI2
    return s->portableFastLoop ? FastLoopPlain(s) : kFastLoop(s);
#else
    return FastLoopPlain(s);
#endif
}

namespace {

// Bytes with their bits in reverse order.
struct ByteReversal {
    uint8_t reversed[256];
    constexpr ByteReversal() : reversed() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = 0;
            for (uint32_t bit = 0; bit < 8; ++bit) r |= ((i >> bit) & 1) << (7 - bit);
            reversed[i] = static_cast<uint8_t>(r);
        }
    }
};
constexpr ByteReversal kByteReversal;

// The low `length` bits (1..15) of code in reverse order: a canonical code as the look-ups index
// it, first bit lowest.
inline uint32_t ReverseCode(uint32_t code, uint32_t length) {
    const uint32_t reversed16 = static_cast<uint32_t>(kByteReversal.reversed[code & 0xFF]) << 8 |
                                kByteReversal.reversed[(code >> 8) & 0xFF];
    return reversed16 >> (16 - length);
}

constexpr uint32_t kMaxLookupBits = std::max(kInflateLiteralLookupBits, kInflateDistanceLookupBits);

// Fills lookup from the code lengths of an alphabet: at the index of each value of the next
// `bits` input bits, value(symbol, length) where those bits begin with a code of at most `bits`
// bits; a link to a sub-table where they begin longer codes, the sub-table indexed by the bits
// after them and as wide as the longest code less `bits`; kEntryInvalid elsewhere (unused
// prefixes, and every index of an over-subscribed alphabet, which no prefix code has). Codes are
// canonical (RFC 1951 3.2.2). reversedCodes (when given) gets each symbol's code as the look-up
// indexes it; false for an over-subscribed alphabet, which leaves it unset.
template <typename Value>
bool FillLookup(const uint8_t* lengths, int32_t count, uint32_t bits, uint32_t* lookup, Value value,
                uint16_t* reversedCodes = nullptr) {
    uint32_t lengthCount[kHuffmanMaxCodeLength + 1] = {};
    for (int32_t i = 0; i < count; ++i) ++lengthCount[lengths[i]];
    uint32_t nextCode[kHuffmanMaxCodeLength + 1] = {};
    uint32_t code = 0, longest = 0;
    for (uint32_t length = 1; length <= kHuffmanMaxCodeLength; ++length) {
        code = (code + lengthCount[length - 1] * (length > 1)) << (length > 1);
        if (code + lengthCount[length] > (1u << length)) {
            std::fill(lookup, lookup + (size_t{1} << bits), uint32_t{kEntryInvalid});
            return false;
        }
        nextCode[length] = code;
        if (lengthCount[length] != 0) longest = length;
    }
    // A complete code writes every index of the look-up and of its sub-tables: the codes under
    // each prefix are complete too, repeated across the sub-table's width. Only an incomplete one
    // leaves indexes to mark invalid first.
    const bool complete = longest != 0 && code + lengthCount[kHuffmanMaxCodeLength] == (1u << kHuffmanMaxCodeLength);
    if (!complete) std::fill(lookup, lookup + (size_t{1} << bits), uint32_t{kEntryInvalid});
    const uint32_t subBits = longest > bits ? longest - bits : 0;
    uint32_t nextSubtable = 1u << bits;
    // The look-up's indexes that hold a link already: before a table's first code the index may
    // hold anything, an earlier block's value included.
    uint64_t linked[(1u << kMaxLookupBits) / 64] = {};
    for (int32_t symbol = 0; symbol < count; ++symbol) {
        uint32_t length = lengths[symbol];
        if (length == 0) continue;
        uint32_t reversed = ReverseCode(nextCode[length]++, length);
        if (reversedCodes) reversedCodes[symbol] = static_cast<uint16_t>(reversed);
        if (length <= bits) {
            uint32_t v = value(static_cast<uint32_t>(symbol), length);
            for (uint32_t i = reversed; i < (1u << bits); i += 1u << length) lookup[i] = v;
            continue;
        }
        const uint32_t prefix = reversed & ((1u << bits) - 1);
        uint32_t& link = lookup[prefix];
        if (!(linked[prefix / 64] >> (prefix % 64) & 1)) {
            linked[prefix / 64] |= uint64_t{1} << (prefix % 64);
            if (!complete)
                std::fill(lookup + nextSubtable, lookup + nextSubtable + (size_t{1} << subBits),
                          uint32_t{kEntryInvalid});
            link = nextSubtable << 16 | subBits << 8 | kEntryExceptional | kEntrySubtable | bits;
            nextSubtable += 1u << subBits;
        }
        uint32_t* subtable = lookup + (link >> 16);
        uint32_t v = value(static_cast<uint32_t>(symbol), length - bits);
        for (uint32_t i = reversed >> bits; i < (1u << subBits); i += 1u << (length - bits)) subtable[i] = v;
    }
    return true;
}

// The fast loop's literal/length look-up, with pairs of literals where two codes fit its bits.
void FillLiteralLookup(uint32_t* lookup, const uint8_t* lengths, int32_t count) {
    const uint32_t bits = kInflateLiteralLookupBits;
    uint16_t reversedCodes[288];
    if (!FillLookup(lengths, count, bits, lookup, LiteralEntry, reversedCodes)) return;
    uint32_t shortest = kHuffmanMaxCodeLength + 1;
    for (int32_t symbol = 0; symbol < count && symbol < 256; ++symbol)
        if (lengths[symbol] != 0 && lengths[symbol] < shortest) shortest = lengths[symbol];
    // No two literal codes fit the look-up's bits together.
    if (2 * shortest > bits) return;
    // The literals that can be half of a pair, those that leave room for the shortest, by length.
    const uint32_t longestHalf = bits - shortest;
    uint32_t next[kMaxLookupBits + 2] = {};
    for (int32_t symbol = 0; symbol < count && symbol < 256; ++symbol)
        if (lengths[symbol] != 0 && lengths[symbol] <= longestHalf) ++next[lengths[symbol] + 1];
    for (uint32_t length = 1; length <= longestHalf + 1; ++length) next[length] += next[length - 1];
    const uint32_t pairableCount = next[longestHalf + 1];
    uint16_t pairable[256];
    for (int32_t symbol = 0; symbol < count && symbol < 256; ++symbol)
        if (lengths[symbol] != 0 && lengths[symbol] <= longestHalf)
            pairable[next[lengths[symbol]]++] = static_cast<uint16_t>(symbol);
    // Two literals whose codes fit the look-up's bits together become one value, at every index
    // whose bits begin with the first code and go on with the second.
    for (uint32_t a = 0; a < pairableCount; ++a) {
        const uint32_t first = pairable[a], firstLength = lengths[first];
        for (uint32_t b = 0; b < pairableCount; ++b) {
            const uint32_t second = pairable[b], pairLength = firstLength + lengths[second];
            if (pairLength > bits) break;
            const uint32_t v = first << 16 | second << 24 | 2u << 8 | kEntryLiteral | pairLength;
            const uint32_t start = reversedCodes[first] | static_cast<uint32_t>(reversedCodes[second]) << firstLength;
            for (uint32_t i = start; i < (1u << bits); i += 1u << pairLength) lookup[i] = v;
        }
    }
}

static_assert(kInflateLiteralLookupBits >= 9 && kInflateDistanceLookupBits >= 5,
              "the fixed codes need sub-tables in the look-ups");

FixedCodeLookups BuildFixedLookups() {
    FixedCodeLookups lookups;
    uint8_t lengths[288];
    std::memset(lengths, 8, 144);
    std::memset(lengths + 144, 9, 112);
    std::memset(lengths + 256, 7, 24);
    std::memset(lengths + 280, 8, 8);
    FillLiteralLookup(lookups.literal, lengths, 288);
    FillLookup(lengths, 288, 9, lookups.careful, [](uint32_t symbol, uint32_t length) { return symbol << 16 | length; });
    // The fixed distance codes: 30 codes of 5 bits (30 and 31 are not defined).
    uint8_t distanceLengths[32];
    std::memset(distanceLengths, 5, sizeof distanceLengths);
    FillLookup(distanceLengths, 32, kInflateDistanceLookupBits, lookups.distance, DistanceEntry);
    return lookups;
}

}  // namespace

const FixedCodeLookups& FixedLookups() {
    // Built by the first thread to get here, while any other waits.
    static const FixedCodeLookups lookups = BuildFixedLookups();
    return lookups;
}

void BuildLiteralLookup(InflateState* s, const uint8_t* lengths, int32_t count) {
    FillLiteralLookup(s->literalLookup, lengths, count);
    s->literalCodes = s->literalLookup;
}

void BuildCodeLengthLookup(InflateState* s, const uint8_t* lengths) {
    static_assert(kCodeLengthNoCode == kEntryInvalid, "the code-length look-up marks no code as the others do");
    FillLookup(lengths, 19, 7, s->codeLengthLookup,
               [](uint32_t symbol, uint32_t length) { return symbol << 16 | length; });
}

void BuildDistanceLookup(InflateState* s, const uint8_t* lengths, int32_t count) {
    FillLookup(lengths, count, kInflateDistanceLookupBits, s->distanceLookup, DistanceEntry);
    s->distanceCodes = s->distanceLookup;
}

}  // namespace inflate
