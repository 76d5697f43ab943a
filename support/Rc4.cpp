#include "support/Rc4.h"

void Rc4Init(Rc4State* state, const uint8_t* key, size_t keyLength) {
    static const uint8_t kZero = 0;
    if (keyLength == 0) {
        key = &kZero;
        keyLength = 1;
    }
    state->i = state->j = 0;
    for (int k = 0; k < 256; ++k) state->s[k] = static_cast<uint8_t>(k);
    uint8_t j = 0;
    for (int k = 0; k < 256; ++k) {
        j = static_cast<uint8_t>(j + state->s[k] + key[k % keyLength]);
        uint8_t t = state->s[k];
        state->s[k] = state->s[j];
        state->s[j] = t;
    }
}

void Rc4Crypt(Rc4State* state, uint8_t* buffer, size_t length) {
    uint8_t i = static_cast<uint8_t>(state->i);
    uint8_t j = static_cast<uint8_t>(state->j);
    uint8_t* s = state->s;
    for (size_t n = 0; n < length; ++n) {
        i = static_cast<uint8_t>(i + 1);
        j = static_cast<uint8_t>(j + s[i]);
        uint8_t t = s[i];
        s[i] = s[j];
        s[j] = t;
        buffer[n] ^= s[static_cast<uint8_t>(s[i] + s[j])];
    }
    state->i = i;
    state->j = j;
}
