#include "reader/StreamDecoders.h"

#include <cstring>

#include "reader/TextDecoders.h"
#include "support/IOLayer.h"
#include "zampdf.h"

namespace {

// Reads the next window when the held bytes are used up. 1 when bytes are held, 0 at the end of
// the encoded bytes, or a negative error (the window then stays empty and the position true).
int32_t Refill(EncodedInput& input) {
    if (input.next < input.held) return 1;
    if (input.remaining <= 0) return 0;
    int32_t count = input.remaining < kEncodedWindowSize ? input.remaining : kEncodedWindowSize;
    if (input.memory) {
        std::memcpy(input.window, input.memory + input.filePosition, static_cast<size_t>(count));
        input.filePosition += count;
        input.next = 0;
        input.held = count;
        return 1;
    }
    if (IOSeek(input.document, input.filePosition, 0) != input.filePosition) return ZAMPDF_ERR_FORMAT;
    int32_t result = IOReadExact(input.document, input.window, count);
    if (result < 0) return result;
    if (input.decrypt) {
        result = input.decrypt(input.decryptContext, input.window, count);
        if (result < 0) return result;
    }
    input.filePosition += count;
    input.next = 0;
    input.held = count;
    return 1;
}

int32_t NextByte(EncodedInput& input, uint8_t* byte) {
    int32_t status = Refill(input);
    if (status <= 0) return status;
    *byte = input.window[input.next++];
    --input.remaining;
    return 1;
}

void EndData(EncodedInput& input) {
    input.remaining = 0;
    input.next = input.held = 0;
}

// The call's result when reading stopped with status: bytes already written win over an error.
int32_t Result(int32_t written, int32_t status) { return status < 0 && written == 0 ? status : written; }

void CompleteGroup(DecodeCarry& carry, int32_t bytes) {
    const uint32_t value = Base85Table(0)[carry.groupDigits[0]] + Base85Table(1)[carry.groupDigits[1]] +
                           Base85Table(2)[carry.groupDigits[2]] + Base85Table(3)[carry.groupDigits[3]] +
                           static_cast<uint32_t>(carry.groupDigits[4] - 33);
    for (int32_t i = 0; i < 4; ++i) carry.groupBytes[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    carry.groupStart = 0;
    carry.groupEnd = bytes;
    carry.groupCount = 0;
}

// A last group of n digits, completed with 'u', gives n - 1 bytes; a single digit nothing.
void FinishPartialGroup(DecodeCarry& carry) {
    int32_t count = carry.groupCount;
    if (count < 2) {
        carry.groupCount = 0;
        return;
    }
    for (int32_t i = count; i < 5; ++i) carry.groupDigits[i] = 'u';
    CompleteGroup(carry, count - 1);
}

}  // namespace

void StartEncodedInput(EncodedInput* input, DecodeCarry* carry, ZamPdfDoc* document, int32_t offset,
                       int32_t length) {
    DecryptFn decrypt = input->decrypt;
    void* context = input->decryptContext;
    const uint8_t* memory = input->memory;
    std::memset(input, 0, sizeof *input - sizeof input->window);
    input->document = document;
    input->filePosition = offset;
    input->remaining = length;
    input->decrypt = decrypt;
    input->decryptContext = context;
    input->memory = memory;
    std::memset(carry, 0, sizeof *carry);
}

int32_t CarryPendingBytes(const DecodeCarry& carry) {
    int32_t pending = carry.groupEnd - carry.groupStart;
    if (carry.runPending > 0 && !carry.runLiteral && !carry.runNeedsByte) pending += carry.runPending;
    return pending;
}

int32_t HexDecodeStream(EncodedInput& input, DecodeCarry& carry, uint8_t* output, int32_t capacity) {
    int32_t written = 0;
    while (written < capacity) {
        uint8_t c;
        int32_t status = NextByte(input, &c);
        if (status <= 0) {
            // A lone last digit is dropped.
            if (status == 0) carry.hexPending = 0;
            return Result(written, status);
        }
        if (IsHexWhitespace(c)) continue;
        if (!carry.hexPending) {
            if (c == '>') {
                EndData(input);
                break;
            }
            carry.hexFirst = c;
            carry.hexPending = 1;
            continue;
        }
        carry.hexPending = 0;
        if (c == '>') {
            output[written++] = static_cast<uint8_t>(HexDigitValue(carry.hexFirst) << 4);
            EndData(input);
            break;
        }
        output[written++] = static_cast<uint8_t>((HexDigitValue(carry.hexFirst) << 4) + HexDigitValue(c));
    }
    return written;
}

int32_t Base85DecodeStream(EncodedInput& input, DecodeCarry& carry, uint8_t* output, int32_t capacity) {
    int32_t written = 0;
    for (;;) {
        while (carry.groupStart < carry.groupEnd && written < capacity) {
            output[written++] = carry.groupBytes[carry.groupStart++];
        }
        if (written == capacity) break;
        if (carry.failed) return Result(written, carry.failed);
        uint8_t c;
        int32_t status = NextByte(input, &c);
        if (status < 0) return Result(written, status);
        if (status == 0) {
            FinishPartialGroup(carry);
            if (carry.groupStart < carry.groupEnd) continue;
            break;
        }
        if (c < '!' || c >= 128) continue;
        if (c == '~') {
            EndData(input);
            continue;
        }
        if (c == 'z' && carry.groupCount == 0) {
            std::memset(carry.groupBytes, 0, sizeof carry.groupBytes);
            carry.groupStart = 0;
            carry.groupEnd = 4;
            continue;
        }
        if (c > 'u') {
            // 'z' inside a group, or a byte that is no digit.
            carry.failed = ZAMPDF_ERR_FORMAT;
            continue;
        }
        carry.groupDigits[carry.groupCount++] = c;
        if (carry.groupCount == 5) CompleteGroup(carry, 4);
    }
    return written;
}

int32_t RunLengthDecodeStream(EncodedInput& input, DecodeCarry& carry, uint8_t* output, int32_t capacity) {
    int32_t written = 0;
    while (written < capacity) {
        if (carry.runPending > 0) {
            if (carry.runNeedsByte) {
                int32_t status = NextByte(input, &carry.runByte);
                if (status <= 0) {
                    if (status == 0) carry.runPending = 0;
                    return Result(written, status);
                }
                carry.runNeedsByte = 0;
            }
            if (!carry.runLiteral) {
                int32_t count = carry.runPending < capacity - written ? carry.runPending : capacity - written;
                std::memset(output + written, carry.runByte, static_cast<size_t>(count));
                written += count;
                carry.runPending -= count;
                continue;
            }
            int32_t status = Refill(input);
            if (status <= 0) {
                if (status == 0) carry.runPending = 0;
                return Result(written, status);
            }
            int32_t count = carry.runPending;
            if (count > capacity - written) count = capacity - written;
            if (count > input.held - input.next) count = input.held - input.next;
            std::memcpy(output + written, input.window + input.next, static_cast<size_t>(count));
            input.next += count;
            input.remaining -= count;
            written += count;
            carry.runPending -= count;
            continue;
        }
        uint8_t code;
        int32_t status = NextByte(input, &code);
        if (status <= 0) return Result(written, status);
        if (code == 128) {
            EndData(input);
            break;
        }
        if (code < 128) {
            carry.runPending = code + 1;
            carry.runLiteral = 1;
        } else {
            carry.runPending = 257 - code;
            carry.runLiteral = 0;
            carry.runNeedsByte = 1;
        }
    }
    return written;
}
