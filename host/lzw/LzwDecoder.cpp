// libzamlzwn: the host's LZW decoder. One state per decoder record, resumable at any byte of
// input and any byte of output: the bit reader, the string table and the tail of a string that
// did not fit into the output all live in the state between calls.
#include <cstdint>
#include <cstring>
#include <new>

#include "zamlzwn.h"

namespace {

constexpr uint32_t kStateMagic = 0x4C5A5731u;  // "LZW1"
constexpr int32_t kClearCode = 256;
constexpr int32_t kEndCode = 257;
constexpr int32_t kFirstFreeCode = 258;
constexpr int32_t kMaxCodes = 4096;            // 12-bit codes
constexpr int32_t kMinWidth = 9;
constexpr int32_t kMaxWidth = 12;

struct LzwState {
    uint32_t magic;
    int32_t earlyChange;     // 1: the width grows one code before the table fills it
    int32_t bitsPerSample;
    int32_t samplesPerPixel;
    uint32_t bitBuffer;      // pending input bits, the next code's first bit highest
    int32_t bitCount;
    int32_t codeWidth;
    int32_t nextCode;        // the table entry the next code adds
    int32_t previousCode;    // -1 right after a clear
    bool ended;              // the end code has been read
    int32_t error;           // sticky: a failed stream keeps failing
    // The string of code c is the string of prefix[c] followed by suffix[c]; literals have no
    // prefix. first[c] is its first byte, length[c] its length.
    uint16_t prefix[kMaxCodes];
    uint8_t suffix[kMaxCodes];
    uint8_t first[kMaxCodes];
    uint16_t length[kMaxCodes];
    // The part of the last string that did not fit into the output window.
    uint8_t pending[kMaxCodes];
    int32_t pendingStart;
    int32_t pendingEnd;
};

void ResetTable(LzwState* state) {
    state->codeWidth = kMinWidth;
    state->nextCode = kFirstFreeCode;
    state->previousCode = -1;
}

LzwState* StateOf(ZamLzwDecoder* record) {
    if (!record || !record->state) return nullptr;
    auto* state = static_cast<LzwState*>(record->state);
    return state->magic == kStateMagic ? state : nullptr;
}

// Both windows must be as the size fields describe them, with the cursors inside.
bool WindowsInOrder(const ZamLzwDecoder* record) {
    if (record->inputEnd - record->inputStart != record->inputSize) return false;
    if (record->outputEnd - record->outputStart != record->outputSize) return false;
    if (record->inputSize && !record->inputStart) return false;
    if (record->outputSize && !record->outputStart) return false;
    return record->inputNext >= record->inputStart && record->inputNext <= record->inputEnd &&
           record->outputNext >= record->outputStart && record->outputNext <= record->outputEnd;
}

// Writes the string of code, last byte first, into target (room for length[code] bytes).
void WriteString(const LzwState* state, int32_t code, uint8_t* target) {
    int32_t at = state->length[code];
    while (at > 0) {
        target[--at] = state->suffix[code];
        code = state->prefix[code];
    }
}

}  // namespace

extern "C" {

ZAMLZWN_API int32_t ZamLzwDecodeInit(ZamLzwDecoder* record, int32_t variant) {
    if (!record) return ZAMLZW_ERR_RECORD;
    if (variant != ZAMLZW_VARIANT_EARLY_CHANGE && variant != ZAMLZW_VARIANT_LATE_CHANGE) {
        return ZAMLZW_ERR_PARAMETER;
    }
    auto* state = new (std::nothrow) LzwState;
    if (!state) return ZAMLZW_ERR_MEMORY;
    std::memset(state, 0, sizeof *state);
    state->magic = kStateMagic;
    state->earlyChange = variant == ZAMLZW_VARIANT_EARLY_CHANGE ? 1 : 0;
    state->bitsPerSample = 8;
    state->samplesPerPixel = 1;
    for (int32_t code = 0; code < 256; ++code) {
        state->suffix[code] = static_cast<uint8_t>(code);
        state->first[code] = static_cast<uint8_t>(code);
        state->length[code] = 1;
    }
    ResetTable(state);
    record->state = state;
    return 0;
}

ZAMLZWN_API int32_t ZamLzwDecodeSetBitsPerSample(ZamLzwDecoder* record, int32_t bits) {
    LzwState* state = StateOf(record);
    if (!state) return ZAMLZW_ERR_RECORD;
    if (bits < 1 || bits > 16) return ZAMLZW_ERR_PARAMETER;
    state->bitsPerSample = bits;
    return 0;
}

ZAMLZWN_API int32_t ZamLzwDecodeSetSamplesPerPixel(ZamLzwDecoder* record, int32_t samples) {
    LzwState* state = StateOf(record);
    if (!state) return ZAMLZW_ERR_RECORD;
    if (samples < 1 || samples > 16) return ZAMLZW_ERR_PARAMETER;
    state->samplesPerPixel = samples;
    return 0;
}

ZAMLZWN_API int32_t ZamLzwDecode(ZamLzwDecoder* record) {
    LzwState* state = StateOf(record);
    if (!state || !WindowsInOrder(record)) return ZAMLZW_ERR_RECORD;
    if (state->error) return state->error;

    uint8_t* out = record->outputNext;
    uint8_t* const outEnd = record->outputEnd;
    const uint8_t* in = record->inputNext;
    const uint8_t* const inEnd = record->inputEnd;
    int32_t result;

    // The tail of the previous string comes first.
    if (state->pendingStart < state->pendingEnd) {
        int32_t count = state->pendingEnd - state->pendingStart;
        if (count > outEnd - out) count = static_cast<int32_t>(outEnd - out);
        std::memcpy(out, state->pending + state->pendingStart, static_cast<size_t>(count));
        out += count;
        state->pendingStart += count;
        if (state->pendingStart < state->pendingEnd) {
            result = ZAMLZW_OUTPUT_FULL;
            goto done;
        }
    }

    for (;;) {
        if (state->ended) {
            result = ZAMLZW_END_OF_DATA;
            break;
        }
        if (out == outEnd) {
            result = ZAMLZW_OUTPUT_FULL;
            break;
        }
        while (state->bitCount < state->codeWidth) {
            if (in == inEnd) {
                result = ZAMLZW_INPUT_USED;
                goto done;
            }
            state->bitBuffer = (state->bitBuffer << 8) | *in++;
            state->bitCount += 8;
        }
        state->bitCount -= state->codeWidth;
        int32_t code = static_cast<int32_t>((state->bitBuffer >> state->bitCount) & ((1u << state->codeWidth) - 1));

        if (code == kClearCode) {
            ResetTable(state);
            continue;
        }
        if (code == kEndCode) {
            state->ended = true;
            continue;
        }
        if (state->previousCode < 0) {
            // The first code after a clear names a literal: nothing can precede it.
            if (code > 255) {
                state->error = ZAMLZW_ERR_CODE;
                result = ZAMLZW_ERR_CODE;
                break;
            }
        } else {
            int32_t previous = state->previousCode;
            if (code > state->nextCode || (code == state->nextCode && state->nextCode >= kMaxCodes)) {
                state->error = ZAMLZW_ERR_CODE;
                result = ZAMLZW_ERR_CODE;
                break;
            }
            if (state->nextCode < kMaxCodes) {
                // The new entry is the previous string plus the first byte of this one; for the
                // code being defined right now (KwKwK) that byte is the previous string's first.
                int32_t added = state->nextCode;
                uint8_t firstByte = code == added ? state->first[previous] : state->first[code];
                state->prefix[added] = static_cast<uint16_t>(previous);
                state->suffix[added] = firstByte;
                state->first[added] = state->first[previous];
                state->length[added] = static_cast<uint16_t>(state->length[previous] + 1);
                ++state->nextCode;
                if (state->nextCode + state->earlyChange >= (1 << state->codeWidth) &&
                    state->codeWidth < kMaxWidth) {
                    ++state->codeWidth;
                }
            }
        }
        state->previousCode = code;

        int32_t stringLength = state->length[code];
        if (stringLength <= outEnd - out) {
            WriteString(state, code, out);
            out += stringLength;
        } else {
            WriteString(state, code, state->pending);
            int32_t room = static_cast<int32_t>(outEnd - out);
            std::memcpy(out, state->pending, static_cast<size_t>(room));
            out += room;
            state->pendingStart = room;
            state->pendingEnd = stringLength;
            result = ZAMLZW_OUTPUT_FULL;
            break;
        }
    }

done:
    record->outputNext = out;
    record->inputNext = in;
    return result;
}

ZAMLZWN_API int32_t ZamLzwDecodeDone(ZamLzwDecoder* record) {
    LzwState* state = StateOf(record);
    if (state) {
        state->magic = 0;
        delete state;
        record->state = nullptr;
    }
    return 0;
}

}  // extern "C"
