// Decryption of the stored bytes of one encrypted string or stream as they are read, in pieces of
// any size. A cipher may hold bytes back (AES keeps its last block until the end, where the
// padding is), so a piece may give fewer bytes than it took, and the end gives the rest.
#pragma once

#include <cstddef>
#include <cstdint>

class StreamDecryptor {
public:
    StreamDecryptor() = default;
    StreamDecryptor(const StreamDecryptor&) = delete;
    StreamDecryptor& operator=(const StreamDecryptor&) = delete;
    virtual ~StreamDecryptor();

    // output has room for length + 16 bytes; written tells how many were put there. 0 or a
    // negative error.
    virtual int32_t update(const uint8_t* input, size_t length, uint8_t* output, size_t& written) = 0;
    // The end of the data: what was held back (room for 16 bytes). 0 or a negative error.
    virtual int32_t finish(uint8_t* output, size_t& written) = 0;
};
