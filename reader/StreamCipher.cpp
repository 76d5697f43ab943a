#include "reader/StreamCipher.h"

#include <cstring>

#include "pdf/PdfDocument.h"

void PrepareStreamCipher(StreamCipher* cipher, PdfDocument& document, int32_t objectNumber) {
    std::memset(cipher, 0, sizeof *cipher);
    (void)objectNumber;
    cipher->active = document.encrypt().isEncrypted() ? 1 : 0;
}

void StreamCipherDecrypt(void* cipher, uint8_t* bytes, int32_t count) {
    auto* stream = static_cast<StreamCipher*>(cipher);
    if (!stream->active || count <= 0) return;
    (void)bytes;
}
