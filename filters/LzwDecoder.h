// LZW decoding (early change) through the host's LZW decoder library, loaded on first use and
// kept until the driver is unloaded. The driver decodes LZW only where it needs the bytes itself
// (content streams, colour lookup tables); image data in LZW goes to the host still compressed.
#pragma once

#include <cstdint>

#include "filters/FilterInput.h"
#include "zamlzwn.h"

// 0 when the library and its five entry points are there; -1 otherwise. A failed load is
// remembered: later calls fail at once without looking for the library again.
int32_t LoadLzwLibrary();
// Releases a loaded library and forgets a remembered failure (at unload, and for tests).
void ReleaseLzwLibrary();

class LzwDecoder {
public:
    LzwDecoder() = default;
    LzwDecoder(const LzwDecoder&) = delete;
    LzwDecoder& operator=(const LzwDecoder&) = delete;
    ~LzwDecoder();

    // Loads the library and sets up its record: 0; ZAMPDF_ERR_NO_LZW without the library;
    // ZAMPDF_ERR_MEMORY or ZAMPDF_ERR_FORMAT when the library cannot set up.
    int32_t start();
    // Writes at most capacity bytes: the count written (0 at the end code or the end of the
    // input), or ZAMPDF_ERR_FORMAT for data the library rejects, kept for every later call, or an
    // error of the input. The library's windows carry 16-bit sizes, so input and output reach it
    // in windows below 64 KiB and nothing is cut there.
    int32_t decode(FilterInput& input, uint8_t* output, int32_t capacity);
    int32_t pending() const { return 0; }

private:
    ZamLzwDecoder m_record{};
    bool m_started = false;
    bool m_ended = false;
    int32_t m_failed = 0;
};

// The memory form: length bytes of LZW data into at most capacity bytes; *produced (when given)
// the count written. 0; ZAMPDF_ERR_NO_LZW without the library; ZAMPDF_ERR_FORMAT for data the
// decoder rejects; ZAMPDF_ERR_MEMORY when the decoder cannot set up. Data that ends without the
// end code gives what it holds.
int32_t LzwDecode(const uint8_t* input, int32_t length, uint8_t* output, int32_t capacity, int32_t* produced);
