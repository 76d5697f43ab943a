// MD5 message digest (RFC 1321), as the standard security handler uses it to derive keys.
#pragma once

#include <cstddef>
#include <cstdint>

struct Md5Context {
    uint32_t state[4];   // chaining words A, B, C, D
    uint32_t count[2];   // number of bits hashed, low word first
    uint8_t buffer[64];  // the block being filled
};

void Md5Init(Md5Context* context);
void Md5Update(Md5Context* context, const void* data, size_t length);
// Writes the 16-byte digest and clears the context.
void Md5Final(Md5Context* context, uint8_t digest[16]);

// The digest of one block of bytes.
void Md5Digest(const void* data, size_t length, uint8_t digest[16]);
