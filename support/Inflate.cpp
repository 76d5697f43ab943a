#include "support/Inflate.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "support/InflateInternal.h"
#include "support/Memory.h"

namespace inflate {

// The deflate format's fixed tables (InflateInternal.h).
const uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
const uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t kDistanceBase[30] = {1,   2,   3,   4,   5,    7,    9,    13,   17,   25,   33,    49,    65,    97,    129,
                                    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

uint8_t* CopyFromHistory(const InflateState* s, uint8_t* out, uint32_t length, uint32_t distance) {
    uint32_t produced = static_cast<uint32_t>(out - s->historyStart);
    if (distance > produced) {
        // The first bytes lie in the window, `back` bytes behind its newest.
        uint32_t back = distance - produced;
        uint32_t n = std::min(length, back);
        if (back > s->windowHeld) {
            // Older than the first byte ever produced.
            uint32_t zeros = std::min(n, back - s->windowHeld);
            std::memset(out, 0, zeros);
            out += zeros;
            length -= zeros;
            n -= zeros;
            back -= zeros;
        }
        uint32_t from = (s->windowEnd + kInflateWindowSize - back) % kInflateWindowSize;
        uint32_t first = std::min<uint32_t>(n, kInflateWindowSize - from);
        std::memcpy(out, s->window + from, first);
        std::memcpy(out + first, s->window, n - first);
        out += n;
        length -= n;
        if (length == 0) return out;
    }
    const uint8_t* from = out - distance;
    if (distance >= length) {
        std::memcpy(out, from, length);
    } else {
        for (uint32_t i = 0; i < length; ++i) out[i] = from[i];
    }
    return out + length;
}

}  // namespace inflate

using namespace inflate;

namespace {


// --- bit input -----------------------------------------------------------------------------

// 0 when n bits are held, kInflateInputExhausted when the input ran out first, kInflateErrorCode
// for the invalid code of HuffmanDecode (n = -1).
int32_t NeedBits(InflateState* s, int32_t n) {
    if (n < 0) return kInflateErrorCode;
    if (s->bitsHeld >= n) return 0;
    while (s->bitsHeld < 25 && s->inputLeft > 0) {
        s->bitBuffer |= static_cast<uint32_t>(*s->inputPointer++) << s->bitsHeld;
        s->bitsHeld += 8;
        --s->inputLeft;
    }
    return s->bitsHeld < n ? kInflateInputExhausted : 0;
}

uint32_t Bits(const InflateState* s, int32_t n) { return s->bitBuffer & ((1u << n) - 1); }

void DropBits(InflateState* s, int32_t n) {
    s->bitBuffer >>= n;
    s->bitsHeld = static_cast<uint8_t>(s->bitsHeld - n);
}

// Decodes a symbol without removing it: 0 with the symbol and its code length (the caller drops
// it), or the result of NeedBits.
int32_t PeekSymbol(InflateState* s, const HuffmanTable* table, uint32_t* symbol, int32_t* length) {
    for (;;) {
        int32_t result = HuffmanDecode(table, s->bitBuffer, s->bitsHeld, symbol, length);
        if (result == 0) return 0;
        result = NeedBits(s, result);
        if (result != 0) return result;
    }
}

int32_t DecodeSymbol(InflateState* s, const HuffmanTable* table, uint32_t* symbol) {
    int32_t length = 0;
    int32_t result = PeekSymbol(s, table, symbol, &length);
    if (result == 0) DropBits(s, length);
    return result;
}

// --- output and history --------------------------------------------------------------------

// The current match, as far as the output has room.
void CopyMatch(InflateState* s) {
    uint32_t n = std::min<uint32_t>(s->matchLength, static_cast<uint32_t>(s->outputLeft));
    s->outputPointer = CopyFromHistory(s, s->outputPointer, n, s->matchDistance);
    s->outputLeft -= static_cast<int32_t>(n);
    s->matchLength = static_cast<uint16_t>(s->matchLength - n);
}

// The call's output becomes the window's newest bytes; of more than a window only the last.
void KeepHistory(InflateState* s) {
    const uint8_t* from = s->historyStart;
    if (!from) return;
    uint32_t n = static_cast<uint32_t>(s->outputPointer - from);
    if (n >= static_cast<uint32_t>(kInflateWindowSize)) {
        std::memcpy(s->window, s->outputPointer - kInflateWindowSize, kInflateWindowSize);
        s->windowEnd = 0;
    } else {
        uint32_t end = s->windowEnd;
        uint32_t first = std::min<uint32_t>(n, kInflateWindowSize - end);
        std::memcpy(s->window + end, from, first);
        std::memcpy(s->window, from + first, n - first);
        s->windowEnd = static_cast<uint16_t>((end + n) % kInflateWindowSize);
    }
    s->windowHeld = static_cast<uint16_t>(std::min<uint32_t>(s->windowHeld + n, kInflateWindowSize));
    s->historyStart = s->outputPointer;
}

// The bit buffer is empty once LEN and NLEN are read: the data comes straight from the input.
int32_t CopyStored(InflateState* s) {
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
    return s->outputLeft == 0 ? kInflateOutputFull : kInflateInputExhausted;
}

// --- code lengths --------------------------------------------------------------------------

// RFC 1951 reads the literal/length and the distance code lengths as one sequence of
// HLIT + HDIST values: a repeat or a zero run may carry over from the first into the second,
// and only a run past the end of both is invalid.
int32_t AddLengths(InflateState* s, uint8_t length, int32_t count) {
    if (count > s->literalCount + s->distanceCount - s->lengthIndex) return kInflateErrorCode;
    std::memset(s->codeLengths + s->lengthIndex, length, static_cast<size_t>(count));
    s->lengthIndex += count;
    s->previousLength = length;
    return 0;
}

// Adds the non-zero lengths to the table by length, then symbol, so that each goes to the end of
// the entries, and builds it: 0, or kInflateErrorMemory when the build runs out of memory.
int32_t AddCodesAndBuild(HuffmanTable* table, const uint8_t* lengths, int32_t count) {
    int32_t next[kHuffmanMaxCodeLength + 1] = {};
    for (int32_t i = 0; i < count; ++i) ++next[lengths[i]];
    int32_t position = 0;
    for (int32_t length = 1; length <= kHuffmanMaxCodeLength; ++length) {
        int32_t n = next[length];
        next[length] = position;
        position += n;
    }
    uint16_t sorted[288];
    for (int32_t i = 0; i < count; ++i)
        if (lengths[i] != 0) sorted[next[lengths[i]]++] = static_cast<uint16_t>(i);
    for (int32_t k = 0; k < position; ++k) HuffmanAddCode(table, sorted[k], lengths[sorted[k]]);
    return HuffmanBuild(table) == 0 ? 0 : kInflateErrorMemory;
}

// --- the state machine ---------------------------------------------------------------------

void FreeTables(InflateState* s) {
    s->tablesWaiting = 0;
    if (s->codeLengthTable) HuffmanFree(&s->codeLengthTable);
    if (s->literalTable) HuffmanFree(&s->literalTable);
    if (s->distanceTable) HuffmanFree(&s->distanceTable);
}

// A dynamic block's literal/length and distance tables, built when a careful step first needs
// them (the fast loop may decode the whole block without them).
int32_t BuildWaitingTables(InflateState* s) {
    if (!s->tablesWaiting) return 0;
    s->tablesWaiting = 0;
    int32_t result = AddCodesAndBuild(s->literalTable, s->codeLengths, s->literalCount);
    if (result != 0) return result;
    return AddCodesAndBuild(s->distanceTable, s->codeLengths + s->literalCount, s->distanceCount);
}

// A fixed block decodes with the process's fixed-code look-ups: it builds and allocates nothing.
void StartFixedBlock(InflateState* s) {
    const FixedCodeLookups& fixed = FixedLookups();
    s->literalCodes = fixed.literal;
    s->distanceCodes = fixed.distance;
}

// PeekSymbol for the fixed literal/length code, from its look-up by the next 9 bits: a code is
// decoded once all its bits are held, whatever follows them.
int32_t PeekFixedSymbol(InflateState* s, uint32_t* symbol, int32_t* length) {
    const uint32_t* careful = FixedLookups().careful;
    for (;;) {
        const uint32_t entry = careful[s->bitBuffer & ((1u << 9) - 1)];
        const int32_t codeLength = static_cast<int32_t>(entry & 0xFF);
        if (codeLength <= s->bitsHeld) {
            *symbol = entry >> 16;
            *length = codeLength;
            return 0;
        }
        int32_t result = NeedBits(s, codeLength);
        if (result != 0) return result;
    }
}

int32_t Step(InflateState* s) {
    int32_t result = 0;
    uint32_t symbol = 0;
    for (;;) {
        switch (s->state) {
        case kHeader: {
            if ((result = NeedBits(s, 16)) != 0) return result;
            uint32_t cmf = Bits(s, 8);
            uint32_t flg = (s->bitBuffer >> 8) & 0xFF;
            if ((cmf * 256 + flg) % 31 != 0) return kInflateErrorHeaderCheck;
            if ((cmf & 15) != 8) return kInflateErrorMethod;
            if (flg & 0x20) return kInflateErrorDictionary;
            DropBits(s, 16);
            s->state = kBlockHeader;
            break;
        }

        case kBlockHeader:
            if ((result = NeedBits(s, 3)) != 0) return result;
            if (Bits(s, 1)) s->finalBlock = 1;
            s->blockType = static_cast<uint8_t>(Bits(s, 3) >> 1);
            DropBits(s, 3);
            if (s->blockType == 0) {
                DropBits(s, s->bitsHeld & 7);
                s->state = kStoredLength;
            } else if (s->blockType == 1) {
                StartFixedBlock(s);
                s->state = kLiteral;
            } else if (s->blockType == 2) {
                s->state = kDynamicHeader;
            } else {
                return kInflateErrorBlockType;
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
                return kInflateErrorMemory;
            DropBits(s, 14);
            s->codeLengthIndex = 0;
            s->lengthIndex = 0;
            std::memset(s->codeLengths, 0, 19);
            s->state = kCodeLengthLengths;
            break;

        case kStoredLength:
            // On the byte boundary whole bytes are held, so the buffer fills to all 32 bits: LEN
            // and NLEN at once, and the data then starts at the input.
            if ((result = NeedBits(s, 32)) != 0) return result;
            if ((s->bitBuffer >> 16) != (~s->bitBuffer & 0xFFFF)) return kInflateErrorStoredLength;
            s->storedRemaining = static_cast<uint16_t>(s->bitBuffer);
            s->bitBuffer = 0;
            s->bitsHeld = 0;
            s->state = kStoredCopy;
            [[fallthrough]];

        case kStoredCopy:
            if ((result = CopyStored(s)) != 0) return result;
            // A stored block has no tables to release.
            if (s->finalBlock) return kInflateStreamEnd;
            s->state = kBlockHeader;
            break;

        case kCodeLengthLengths:
            while (s->codeLengthIndex < s->codeLengthCount) {
                if ((result = NeedBits(s, 3)) != 0) return result;
                const uint8_t symbol = kCodeLengthOrder[s->codeLengthIndex];
                s->codeLengths[symbol] = static_cast<uint8_t>(Bits(s, 3));
                HuffmanAddCode(s->codeLengthTable, symbol, s->codeLengths[symbol]);
                DropBits(s, 3);
                ++s->codeLengthIndex;
            }
            if (HuffmanBuild(s->codeLengthTable) != 0) return kInflateErrorMemory;
            BuildCodeLengthLookup(s, s->codeLengths);
            s->state = kCodeLengths;
            break;

        case kCodeLengths:
            while (s->lengthIndex < s->literalCount + s->distanceCount) {
                // With the longest code's 7 bits held the look-up decodes as the table would
                // without reading more input; short of them, or at no code, the table decides.
                const uint32_t entry = s->bitsHeld >= 7 ? s->codeLengthLookup[Bits(s, 7)] : kCodeLengthNoCode;
                if (entry != kCodeLengthNoCode) {
                    symbol = entry >> 16;
                    DropBits(s, static_cast<int32_t>(entry & 0xFF));
                } else if ((result = DecodeSymbol(s, s->codeLengthTable, &symbol)) != 0) {
                    return result;
                }
                if (symbol < 16) {
                    if ((result = AddLengths(s, static_cast<uint8_t>(symbol), 1)) != 0) return result;
                } else if (symbol == 16) {
                    // No length precedes the first one: there is nothing to repeat.
                    if (s->lengthIndex == 0) return kInflateErrorCode;
                    s->state = kCodeLengthRepeat;
                    break;
                } else if (symbol == 17 || symbol == 18) {
                    s->runExtraBits = symbol == 17 ? 3 : 7;
                    s->runBase = symbol == 17 ? 3 : 11;
                    s->state = kCodeLengthZeros;
                    break;
                } else {
                    return kInflateErrorCodeLength;
                }
            }
            if (s->state != kCodeLengths) break;
            BuildLiteralLookup(s, s->codeLengths, s->literalCount);
            BuildDistanceLookup(s, s->codeLengths + s->literalCount, s->distanceCount);
            s->tablesWaiting = 1;
            s->state = kLiteral;
            break;

        case kCodeLengthRepeat:
            if ((result = NeedBits(s, 2)) != 0) return result;
            result = AddLengths(s, s->previousLength, 3 + static_cast<int32_t>(Bits(s, 2)));
            if (result != 0) return result;
            DropBits(s, 2);
            s->state = kCodeLengths;
            break;

        case kCodeLengthZeros:
            if ((result = NeedBits(s, s->runExtraBits)) != 0) return result;
            result = AddLengths(s, 0, s->runBase + static_cast<int32_t>(Bits(s, s->runExtraBits)));
            if (result != 0) return result;
            DropBits(s, s->runExtraBits);
            s->state = kCodeLengths;
            break;

        case kLiteral: {
            if (s->inputLeft >= kFastInputMargin && s->outputLeft >= kFastOutputMargin) {
                int32_t next = InflateFast(s);
                if (next != kLiteral) {
                    s->state = next;
                    break;
                }
            }
            if ((result = BuildWaitingTables(s)) != 0) return result;
            int32_t length = 0;
            result = s->blockType == 1 ? PeekFixedSymbol(s, &symbol, &length)
                                       : PeekSymbol(s, s->literalTable, &symbol, &length);
            if (result != 0) return result;
            // A symbol that writes waits, unread, for room in the output.
            if (symbol != kEndOfBlock && symbol < kLengthSymbols && s->outputLeft == 0) return kInflateOutputFull;
            DropBits(s, length);
            if (symbol < 256) {
                *s->outputPointer++ = static_cast<uint8_t>(symbol);
                if (--s->outputLeft == 0) return kInflateOutputFull;
            } else if (symbol == kEndOfBlock) {
                s->state = kBlockEnd;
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
                return kInflateErrorCode;
            }
            break;
        }

        case kLengthExtraBits: {
            int32_t extra = kLengthExtra[s->savedCode];
            if ((result = NeedBits(s, extra)) != 0) return result;
            s->matchLength = static_cast<uint16_t>(kLengthBase[s->savedCode] + Bits(s, extra));
            DropBits(s, extra);
            s->state = kDistance;
            break;
        }

        case kDistance:
            if ((result = BuildWaitingTables(s)) != 0) return result;
            if (s->blockType == 2) {
                if ((result = DecodeSymbol(s, s->distanceTable, &symbol)) != 0) return result;
            } else {
                if ((result = NeedBits(s, 5)) != 0) return result;
                symbol = ReverseBits(Bits(s, 5), 5);
                DropBits(s, 5);
            }
            if (symbol >= kDistanceCodes) return kInflateErrorCode;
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
            CopyMatch(s);
            if (s->matchLength == 0) s->state = kLiteral;
            if (s->outputLeft == 0) return kInflateOutputFull;
            break;

        case kBlockEnd:
            FreeTables(s);
            if (s->finalBlock) return kInflateStreamEnd;
            s->state = kBlockHeader;
            break;

        default:
            return kInflateErrorCode;
        }
    }
}

}  // namespace

int32_t InflateDecode(InflateState* s) {
    if (!s) return kInflateErrorNoState;
    if (s->error != 0) return s->error;
    s->historyStart = s->outputPointer;
    int32_t result = Step(s);
    // After the end or an error no back-reference follows.
    if (result == kInflateInputExhausted || result == kInflateOutputFull) KeepHistory(s);
    if (result < 0) s->error = result;
    return result;
}

int32_t InflateCreate(InflateStream* stream) {
    if (!stream) return kInflateErrorNoState;
    auto* state = static_cast<InflateState*>(MemAlloc(sizeof(InflateState), 0));
    if (!state) return kInflateErrorMemory;
    std::memset(state, 0, offsetof(InflateState, codeLengths));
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
    if (!stream || !stream->state) return kInflateErrorNoState;
    int32_t result = InflateDecode(stream->state);
    stream->outputPosition = stream->state->outputPointer;
    // Running out of memory is not damaged data: it keeps a result of its own.
    if (result == kInflateErrorMemory) return result;
    return result < 0 ? kInflateFailed : result;
}

int32_t InflateFree(InflateStream* stream) {
    if (!stream || !stream->state) return 0;
    FreeTables(stream->state);
    MemFree(stream->state);
    stream->state = nullptr;
    return 0;
}
