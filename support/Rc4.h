// The RC4 stream cipher, with which the standard security handler encrypts strings and streams.
#pragma once

#include <cstddef>
#include <cstdint>

struct Rc4State {
    uint8_t s[256];
    int32_t i;
    int32_t j;
};

// The key schedule; i and j start at 0. A key length of 0 is treated as a one-byte zero key.
void Rc4Init(Rc4State* state, const uint8_t* key, size_t keyLength);
// XORs the keystream into the bytes in place; the stream continues across calls.
void Rc4Crypt(Rc4State* state, uint8_t* buffer, size_t length);
