// RunLength decoding: length bytes L, below 128 followed by L + 1 bytes copied as they are,
// above 128 by one byte repeated 257 - L times; 128 ends the data. A run longer than the room of
// a call waits for the next.
#pragma once

#include <cstdint>

#include "filters/FilterInput.h"

class RunLengthDecoder {
public:
    // Writes at most capacity bytes: the count written, or a negative error of the input (bytes
    // written first win; the next call meets the error again).
    int32_t decode(FilterInput& input, uint8_t* output, int32_t capacity);
    // Repeated bytes of a run that need no more input.
    int32_t pending() const { return m_state == kRepeat ? m_runLeft : 0; }

private:
    enum State : uint8_t {
        kLength = 0,   // the next byte is a length byte
        kLiteral,      // m_runLeft bytes to copy from the input
        kRepeatByte,   // the byte to repeat m_runLeft times is still to be read
        kRepeat        // m_byte to write m_runLeft more times
    };
    State m_state;
    uint8_t m_byte;
    int32_t m_runLeft;
};

// The memory form: 0, *produced (when given) the count written.
int32_t RunLengthDecode(const uint8_t* input, int32_t length, uint8_t* output, int32_t capacity, int32_t* produced);
