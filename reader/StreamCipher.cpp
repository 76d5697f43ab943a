#include "reader/StreamCipher.h"

#include <cstring>
#include <new>
#include <type_traits>

#include "pdf/PdfDocument.h"
#include "pdf/PdfEncrypt.h"

static_assert(std::is_trivially_copyable<PdfCipher>::value, "a cipher is kept as plain bytes");
static_assert(sizeof(PdfCipher) <= sizeof(StreamCipher::state), "the cipher fits its storage");
static_assert(alignof(PdfCipher) <= 8, "the storage is aligned for the cipher");

void PrepareStreamCipher(StreamCipher* cipher, PdfDocument& document, int32_t objectNumber) {
    std::memset(cipher, 0, sizeof *cipher);
    PdfEncrypt& encrypt = document.encrypt();
    if (!encrypt.isEncrypted()) return;
    PdfCipher prepared = encrypt.cipherFor(objectNumber, 0);
    std::memcpy(cipher->state, &prepared, sizeof prepared);
    cipher->active = 1;
}

void StreamCipherDecrypt(void* cipher, uint8_t* bytes, int32_t count) {
    auto* stream = static_cast<StreamCipher*>(cipher);
    if (!stream->active || count <= 0) return;
    PdfCipher* keystream = std::launder(reinterpret_cast<PdfCipher*>(stream->state));
    keystream->crypt(bytes, count);
}
