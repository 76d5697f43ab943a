// Streaming decoders of image data read from the document's file: ASCIIHex, ASCII85 and
// RunLength, in calls of any output size. Encoded bytes come through a window of at most 512
// bytes read from the file (decrypted as they arrive), and everything a call leaves half done
// (a run cut by the end of the output, a digit waiting for its pair, a group not yet complete or
// not yet delivered) waits in the carry-over for the next call. Memory stays the same whatever
// the size of the image.
#pragma once

#include <cstdint>

#include "handle/ZamPdfDoc.h"

constexpr int32_t kEncodedWindowSize = 512;

// Decrypts count bytes in place, continuing the decryption of the image being read: 0 or a
// negative error.
using DecryptFn = int32_t (*)(void* context, uint8_t* bytes, int32_t count);

struct EncodedInput {
    ZamPdfDoc* document;
    int32_t filePosition;   // where the next window is read from
    int32_t remaining;      // encoded bytes of the image not consumed yet, those held included
    int32_t next;           // window[next, held) read and not consumed
    int32_t held;
    DecryptFn decrypt;      // null for a document that is not encrypted
    void* decryptContext;
    // Encoded bytes held in memory (an inline image of decoded content), read in place of the
    // file from filePosition on; null: the file.
    const uint8_t* memory;
    uint8_t window[kEncodedWindowSize];
};

struct DecodeCarry {
    // RunLength: the rest of a run; a repeat run whose byte is still to be read.
    int32_t runPending;
    int32_t runLiteral;
    int32_t runNeedsByte;
    uint8_t runByte;
    // ASCIIHex: a first digit waiting for the second.
    int32_t hexPending;
    uint8_t hexFirst;
    // ASCII85: the digits of the group so far, decoded bytes not yet delivered, a data error.
    int32_t groupCount;
    uint8_t groupDigits[5];
    uint8_t groupBytes[4];
    int32_t groupStart;
    int32_t groupEnd;
    int32_t failed;
};

// Starts input at a file offset with length encoded bytes; the carry-over is cleared.
void StartEncodedInput(EncodedInput* input, DecodeCarry* carry, ZamPdfDoc* document, int32_t offset,
                       int32_t length);
// Decoded bytes waiting in the carry-over that need no more input.
int32_t CarryPendingBytes(const DecodeCarry& carry);

// Each writes at most capacity bytes and returns the count written, or a negative error. A read
// error after some bytes were produced ends the call with those bytes; the next call meets the
// error again, so nothing is skipped or delivered twice. The end marker ('>' of ASCIIHex, '~' of
// ASCII85, 128 of RunLength) and the end of the encoded bytes end the data: input.remaining
// becomes 0.
int32_t HexDecodeStream(EncodedInput& input, DecodeCarry& carry, uint8_t* output, int32_t capacity);
int32_t Base85DecodeStream(EncodedInput& input, DecodeCarry& carry, uint8_t* output, int32_t capacity);
int32_t RunLengthDecodeStream(EncodedInput& input, DecodeCarry& carry, uint8_t* output, int32_t capacity);
