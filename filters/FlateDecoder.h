// Flate decoding: a zlib stream inflated by support/'s resumable decoder, fed from the input as
// it is read. The data ends at the end of the final block (later bytes are not read) or at the
// end of the input (a stream cut short gives what it holds).
#pragma once

#include <cstdint>

#include "filters/FilterInput.h"
#include "support/Inflate.h"

class FlateDecoder {
public:
    FlateDecoder() = default;
    FlateDecoder(const FlateDecoder&) = delete;
    FlateDecoder& operator=(const FlateDecoder&) = delete;
    ~FlateDecoder();

    // Sets up the decoder's state: 0 or ZAMPDF_ERR_MEMORY.
    int32_t start();
    // Writes at most capacity bytes: the count written (0 at the end of the data), or a negative
    // error: ZAMPDF_ERR_FORMAT for data that is not a valid zlib stream, ZAMPDF_ERR_MEMORY when
    // the decoder cannot allocate a table, an error of the input. An error after bytes were
    // written ends the call with them; the next call meets it again (the decoder's errors are
    // final).
    int32_t decode(FilterInput& input, uint8_t* output, int32_t capacity);
    int32_t pending() const { return 0; }

private:
    InflateStream m_stream{};
    bool m_ended = false;
};

// The memory form: 0 also for data cut short or output full, ZAMPDF_ERR_FORMAT for data that is
// not a valid zlib stream, ZAMPDF_ERR_MEMORY when the decoder's state or a table cannot be
// allocated; *produced (when given) the count written, 0 on an error.
int32_t FlateDecode(const uint8_t* input, int32_t length, uint8_t* output, int32_t capacity, int32_t* produced);
