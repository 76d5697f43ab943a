// The keystream that decrypts the data of one stream of an encrypted document, kept as plain
// bytes so that a page's reading state can hold it without construction.
#pragma once

#include <cstdint>

class PdfDocument;

struct StreamCipher {
    int32_t active;  // 0: the document is not encrypted, bytes pass unchanged
    alignas(8) uint8_t state[320];
};

// Starts the keystream of object objectNumber (generation 0); inactive for a document that is
// not encrypted.
void PrepareStreamCipher(StreamCipher* cipher, PdfDocument& document, int32_t objectNumber);
// A DecryptFn over a StreamCipher: continues its keystream over the bytes.
void StreamCipherDecrypt(void* cipher, uint8_t* bytes, int32_t count);
