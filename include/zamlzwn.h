/* zamlzwn.h - the host toolkit's LZW decoder library.
 *
 * LZW as PDF's LZWDecode and TIFF compression 5 use it: codes packed most significant bit
 * first, 9 to 12 bits wide, 256 clears the table, 257 ends the data, and the code width grows one
 * code early (at 511, 1023 and 2047 entries).
 *
 * The caller owns a decoder record. ZamLzwDecodeInit prepares it, ZamLzwDecodeDone releases
 * what Init allocated. Between the two, ZamLzwDecode may be called any number of times: each call
 * decodes the input window [inputNext, inputEnd) into the output window [outputNext, outputEnd),
 * advances both pointers by what it used and produced, and keeps the table, the pending bits and
 * any part of a string that did not fit, so the next call (with the same or new windows)
 * continues the same data. A window is at most 65535 bytes: its size fields are 16 bits wide.
 */
#ifndef ZAMLZWN_H
#define ZAMLZWN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(ZAMLZWN_BUILD)
#define ZAMLZWN_API __attribute__((visibility("default")))
#else
#define ZAMLZWN_API
#endif

/* Field offsets in comments are those of a build with 32-bit pointers, where the record is
 * 152 bytes; natively the fields keep their order at native width. */
typedef struct ZamLzwDecoder {
    void* state;                 /*   0: the library's own */
    uint8_t* outputStart;        /*   4 */
    uint8_t* outputNext;         /*   8: after decoding, the byte after the last one produced */
    uint8_t* outputEnd;          /*  12 */
    uint16_t outputSize;         /*  16 */
    uint8_t reserved1[10];       /*  18: the library's own */
    const uint8_t* inputStart;   /*  28 */
    const uint8_t* inputNext;    /*  32: after decoding, the first byte not used */
    const uint8_t* inputEnd;     /*  36 */
    uint16_t inputSize;          /*  40 */
    uint8_t reserved2[110];      /*  42: the library's own */
} ZamLzwDecoder;

#if UINTPTR_MAX == 0xFFFFFFFFu
#ifdef __cplusplus
static_assert(sizeof(ZamLzwDecoder) == 152, "the decoder record is 152 bytes with 32-bit pointers");
#else
_Static_assert(sizeof(ZamLzwDecoder) == 152, "the decoder record is 152 bytes with 32-bit pointers");
#endif
#endif

/* ZamLzwDecodeInit's variant: the one PDF and TIFF share (early change). 1 is the variant whose
 * code width grows only when the table is full at the current width (PDF's /EarlyChange 0). */
enum {
    ZAMLZW_VARIANT_LATE_CHANGE = 1,
    ZAMLZW_VARIANT_EARLY_CHANGE = 2
};

/* Results of ZamLzwDecode: above 0 is success. */
enum {
    ZAMLZW_INPUT_USED = 1,       /* the input window is used up; more input continues the data */
    ZAMLZW_OUTPUT_FULL = 2,      /* the output window is full; a new one continues the data */
    ZAMLZW_END_OF_DATA = 3,      /* the end code was read; later calls produce nothing */
    ZAMLZW_ERR_CODE = -1,        /* a code that is not in the table */
    ZAMLZW_ERR_RECORD = -2,      /* no record, a record not initialised, or a window out of order */
    ZAMLZW_ERR_MEMORY = -3,      /* Init could not allocate its state */
    ZAMLZW_ERR_PARAMETER = -4    /* an unknown variant, bits or samples outside 1 to 16 */
};

typedef int32_t (*ZamLzwDecodeInitFn)(ZamLzwDecoder* record, int32_t variant);
typedef int32_t (*ZamLzwDecodeSetBitsPerSampleFn)(ZamLzwDecoder* record, int32_t bits);
typedef int32_t (*ZamLzwDecodeSetSamplesPerPixelFn)(ZamLzwDecoder* record, int32_t samples);
typedef int32_t (*ZamLzwDecodeFn)(ZamLzwDecoder* record);
typedef int32_t (*ZamLzwDecodeDoneFn)(ZamLzwDecoder* record);

/* 0, or a negative ZAMLZW_ERR_ code; on an error nothing needs releasing. */
ZAMLZWN_API int32_t ZamLzwDecodeInit(ZamLzwDecoder* record, int32_t variant);
/* The sample layout of the decoded data (1 and 1 for a plain byte stream); kept for the caller,
 * the decoded bytes do not depend on it. 0 or ZAMLZW_ERR_. */
ZAMLZWN_API int32_t ZamLzwDecodeSetBitsPerSample(ZamLzwDecoder* record, int32_t bits);
ZAMLZWN_API int32_t ZamLzwDecodeSetSamplesPerPixel(ZamLzwDecoder* record, int32_t samples);
ZAMLZWN_API int32_t ZamLzwDecode(ZamLzwDecoder* record);
/* Releases the state; a record without one is accepted. 0. */
ZAMLZWN_API int32_t ZamLzwDecodeDone(ZamLzwDecoder* record);

#ifdef __cplusplus
}
#endif

#endif
