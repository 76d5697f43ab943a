// ASCII85 decoding: groups of five digits '!' to 'u' into four bytes, most significant first;
// 'z' between groups four zero bytes; bytes below '!' and from 128 up skipped; '~' ending the
// data; a last group of n digits (2 to 4), completed with 'u', giving n - 1 bytes. 'z' inside a
// group and the bytes 'v' to DEL other than 'z' and '~' are ZAMPDF_ERR_FORMAT.
#pragma once

#include <cstdint>

#include "filters/FilterInput.h"

class Base85Decoder {
public:
    // Writes at most capacity bytes: the count written, or a negative error. Bytes decoded before
    // a data error are delivered first; the error comes with the next call, and every one after.
    int32_t decode(FilterInput& input, uint8_t* output, int32_t capacity);
    // Decoded bytes of a group not yet delivered.
    int32_t pending() const { return m_groupEnd - m_groupStart; }
    // The data error met, 0 while none.
    int32_t failed() const { return m_failed; }

private:
    void completeGroup(int32_t bytes);
    void finishPartialGroup();

    uint8_t m_digits[5];      // the digits of the group so far
    int32_t m_digitCount;
    uint8_t m_bytes[4];       // the decoded group, m_bytes[m_groupStart, m_groupEnd) not delivered
    int32_t m_groupStart;
    int32_t m_groupEnd;
    int32_t m_failed;
};

// The memory form: 0 or ZAMPDF_ERR_FORMAT, *produced (when given) the count written.
int32_t Base85Decode(const uint8_t* input, int32_t length, uint8_t* output, int32_t capacity, int32_t* produced);
