/*
 * Expands run-length data as a state machine whose state, run count and repeat byte live in the
 * decoder, so a run can stop at a full output or a drained input and go on in the next call. A
 * turn of the loop does one step, and the room is checked again before the next.
 */
#include "filters/RunLengthDecoder.h"

#include <cstring>

int32_t RunLengthDecoder::decode(FilterInput& input, uint8_t* output, int32_t capacity) {
    int32_t written = 0;
    while (written < capacity) {
        switch (m_state) {
        case kLength: {
            uint8_t code;
            int32_t status = input.nextByte(&code);
            if (status <= 0) return status < 0 && written == 0 ? status : written;
            if (code == 128) {
                input.end();
                return written;
            }
            if (code < 128) {
                // From 1 to 128 bytes: a code of 2 copies 3.
                m_runLeft = code + 1;
                m_state = kLiteral;
            } else {
                // From 2 to 128 copies: a code of 254 gives 3.
                m_runLeft = 257 - code;
                m_state = kRepeatByte;
            }
            break;
        }
        case kLiteral: {
            int32_t status = input.refill();
            if (status <= 0) {
                // A literal run cut by the end of the data gives what it holds.
                if (status == 0) m_state = kLength;
                return status < 0 && written == 0 ? status : written;
            }
            // The smallest of the run, the room and the bytes held is copied; what is left of the
            // run stays in m_runLeft for the next turn or call.
            int32_t count = m_runLeft;
            if (count > capacity - written) count = capacity - written;
            if (count > input.heldCount()) count = input.heldCount();
            std::memcpy(output + written, input.heldBytes(), static_cast<size_t>(count));
            input.consume(count);
            written += count;
            m_runLeft -= count;
            if (m_runLeft == 0) m_state = kLength;
            break;
        }
        case kRepeatByte: {
            int32_t status = input.nextByte(&m_byte);
            if (status <= 0) {
                // A run without its byte yields nothing.
                if (status == 0) m_state = kLength;
                return status < 0 && written == 0 ? status : written;
            }
            m_state = kRepeat;
            break;
        }
        case kRepeat: {
            int32_t count = m_runLeft < capacity - written ? m_runLeft : capacity - written;
            std::memset(output + written, m_byte, static_cast<size_t>(count));
            written += count;
            m_runLeft -= count;
            if (m_runLeft == 0) m_state = kLength;
            break;
        }
        }
    }
    return written;
}

int32_t RunLengthDecode(const uint8_t* input, int32_t length, uint8_t* output, int32_t capacity, int32_t* produced) {
    // Zeroes the members, which have no initializers, so the first state is kLength.
    RunLengthDecoder decoder{};
    return DecodeMemory(decoder, input, length, output, capacity, produced);
}
