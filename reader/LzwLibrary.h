// The host's LZW decoder library, loaded on first use and kept until the driver is unloaded, and
// the memory form of LZW decoding built on it (content streams and colour lookup tables; image
// data in LZW goes to the host still compressed).
#pragma once

#include <cstdint>

// 0 when the library and its five entry points are there; -1 otherwise. A failed load is
// remembered: later calls fail at once without looking for the library again.
int32_t LoadLzwLibrary();
// Releases a loaded library and forgets a remembered failure (at unload, and for tests).
void ReleaseLzwLibrary();

// Decodes length bytes of LZW data (early change) into at most capacity bytes of output; *produced
// (when given) is the count written. 0; ZAMPDF_ERR_NO_LZW without the library; ZAMPDF_ERR_FORMAT
// for data the decoder rejects; ZAMPDF_ERR_MEMORY when the decoder cannot set up. Data and output
// of any size are fed to the library in windows it can hold, so nothing is cut at 64 KiB. Data that
// ends without the end code gives what it holds.
int32_t LzwDecodeMemory(const uint8_t* input, int32_t length, uint8_t* output, int32_t capacity,
                        int32_t* produced);
