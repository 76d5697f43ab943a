// Decoders of whole buffers in memory for the encodings the driver removes itself: ASCIIHex,
// ASCII85 and RunLength. Each writes at most capacity bytes and never reads past its input.
#pragma once

#include <cstdint>

// '0'-'9' give 0-9, 'a'-'f' and 'A'-'F' give 10-15; any other byte gives its own code.
int32_t HexDigitValue(uint8_t c);
// Whitespace between hexadecimal digits and ASCII85 groups: space, LF, CR, TAB, FF.
bool IsHexWhitespace(uint8_t c);

// Pairs of digits into bytes, whitespace skipped, up to '>' or the end of the input; a second
// digit of '>' gives the first digit's high nibble; a lone last digit is dropped. 0.
int32_t HexDecodeMemory(const uint8_t* input, int32_t length, uint8_t* output, int32_t capacity,
                        int32_t* produced);
// Groups of five digits '!' to 'u' into four bytes, 'z' as four zero bytes, bytes below '!' and
// from 128 up skipped, '~' ending the data, a last group of n digits (2 to 4) giving n - 1 bytes.
// 0; ZAMPDF_ERR_FORMAT for 'z' inside a group and for the bytes 'v' to DEL other than 'z' and '~'.
int32_t Base85DecodeMemory(const uint8_t* input, int32_t length, uint8_t* output, int32_t capacity,
                           int32_t* produced);
// Length bytes L: below 128 the next L + 1 bytes literally, above 128 the next byte 257 - L times,
// 128 the end. 0.
int32_t RunLengthDecodeMemory(const uint8_t* input, int32_t length, uint8_t* output, int32_t capacity,
                              int32_t* produced);

// The ASCII85 digit values (c - 33) times 85^4, 85^3, 85^2 and 85 by character code, 0 for
// codes that are not digits; built once, then only read.
const uint32_t* Base85Table(int32_t place);
