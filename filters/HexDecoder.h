// ASCIIHex decoding: pairs of hexadecimal digits into bytes, whitespace skipped, '>' ending the
// data. A second digit of '>' gives the first digit's high nibble; a lone last digit is dropped.
#pragma once

#include <cstdint>

#include "filters/FilterInput.h"

// '0'-'9' give 0-9, 'a'-'f' and 'A'-'F' give 10-15; any other byte gives its own code.
int32_t HexDigitValue(uint8_t c);
// Whitespace between hexadecimal digits and ASCII85 groups: space, LF, CR, TAB, FF.
bool IsHexWhitespace(uint8_t c);

// Its only state is a first digit waiting for its pair (zero: none).
class HexDecoder {
public:
    // Writes at most capacity bytes: the count written, or a negative error of the input. A read
    // error after some bytes were produced ends the call with those bytes; the next call meets
    // the error again. '>' and the end of the input end the data.
    int32_t decode(FilterInput& input, uint8_t* output, int32_t capacity);
    // Decoded bytes waiting that need no more input: none ever.
    int32_t pending() const { return 0; }

private:
    enum State : uint8_t {
        kFirstDigit = 0,   // between pairs
        kSecondDigit       // m_first waits for its pair
    };
    State m_state;
    uint8_t m_first;
};

// The memory form: 0, *produced (when given) the count written.
int32_t HexDecode(const uint8_t* input, int32_t length, uint8_t* output, int32_t capacity, int32_t* produced);
