#include "filters/FlateDecoder.h"

#include "zampdf.h"

FlateDecoder::~FlateDecoder() { InflateFree(&m_stream); }

int32_t FlateDecoder::start() {
    InflateFree(&m_stream);
    m_ended = false;
    // Running out of memory is told as such, not as damaged data.
    return InflateCreate(&m_stream) == 0 ? 0 : ZAMPDF_ERR_MEMORY;
}

int32_t FlateDecoder::decode(FilterInput& input, uint8_t* output, int32_t capacity) {
    int32_t written = 0;
    while (!m_ended && written < capacity) {
        int32_t status = input.refill();
        if (status <= 0) return status < 0 && written == 0 ? status : written;
        const int32_t held = input.heldCount();
        InflateSetInput(&m_stream, input.heldBytes(), held);
        InflateSetOutput(&m_stream, output + written, capacity - written);
        status = InflateRun(&m_stream);
        if (status < 0) {
            if (written) return written;
            // The stream keeps its error, so the next call gives it again. A table the decoder
            // could not allocate is out of memory; every other error is damaged data.
            return status == kInflateErrorMemory ? ZAMPDF_ERR_MEMORY : ZAMPDF_ERR_FORMAT;
        }
        written += static_cast<int32_t>(m_stream.outputPosition - (output + written));
        input.consume(held - m_stream.state->inputLeft);
        if (status == kInflateStreamEnd) m_ended = true;
    }
    return written;
}

int32_t FlateDecode(const uint8_t* input, int32_t length, uint8_t* output, int32_t capacity, int32_t* produced) {
    if (produced) *produced = 0;
    FlateDecoder decoder;
    int32_t result = decoder.start();
    if (result != 0) return result;
    int32_t written = 0;
    result = DecodeMemory(decoder, input, length, output, capacity, &written);
    if (result != 0) return result == ZAMPDF_ERR_MEMORY ? result : ZAMPDF_ERR_FORMAT;
    if (produced) *produced = written;
    return 0;
}
