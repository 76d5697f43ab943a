#include "reader/security/ObjectKeys.h"

#include <cstring>

#include "pdf/PdfDocument.h"
#include "support/Md5.h"

namespace {

// The low three bytes of the object number and the low two of the generation, least
// significant first, as every object key hashes them.
void NumberBytes(int32_t objectNumber, int32_t generation, uint8_t bytes[5]) {
    const uint32_t n = static_cast<uint32_t>(objectNumber);
    const uint32_t g = static_cast<uint32_t>(generation);
    bytes[0] = static_cast<uint8_t>(n);
    bytes[1] = static_cast<uint8_t>(n >> 8);
    bytes[2] = static_cast<uint8_t>(n >> 16);
    bytes[3] = static_cast<uint8_t>(g);
    bytes[4] = static_cast<uint8_t>(g >> 8);
}

}  // namespace

size_t ComputeObjectKey(const uint8_t* fileKey, size_t keyLength, int32_t objectNumber, int32_t generation,
                        uint8_t objectKey[kMaxFileKeyLength]) {
    if (keyLength > kMaxFileKeyLength) keyLength = kMaxFileKeyLength;
    uint8_t suffix[5];
    NumberBytes(objectNumber, generation, suffix);
    Md5Context context;
    Md5Init(&context);
    Md5Update(&context, fileKey, keyLength);
    Md5Update(&context, suffix, sizeof(suffix));
    uint8_t digest[16];
    Md5Final(&context, digest);
    const size_t length = keyLength + 5 < kMaxFileKeyLength ? keyLength + 5 : kMaxFileKeyLength;
    std::memcpy(objectKey, digest, length);
    return length;
}

void ComputeAesObjectKey(const uint8_t fileKey[kMaxFileKeyLength], int32_t objectNumber, int32_t generation,
                         uint8_t objectKey[16]) {
    uint8_t suffix[9] = {0, 0, 0, 0, 0, 's', 'A', 'l', 'T'};
    NumberBytes(objectNumber, generation, suffix);
    Md5Context context;
    Md5Init(&context);
    Md5Update(&context, fileKey, kMaxFileKeyLength);
    Md5Update(&context, suffix, sizeof(suffix));
    Md5Final(&context, objectKey);
}

ObjectCipher CipherOf(const PdfEncrypt& encrypt, int32_t objectNumber, CipherTarget target) {
    if (!encrypt.isEncrypted()) return ObjectCipher();
    const CryptMethod method = target == CipherTarget::kStream ? encrypt.streamMethod() : encrypt.stringMethod();
    switch (method) {
    case kCryptRc4: {
        uint8_t key[kMaxFileKeyLength];
        const size_t length = ComputeObjectKey(encrypt.fileKey(), encrypt.fileKeyLength(), objectNumber, 0, key);
        return ObjectCipher::rc4(key, length);
    }
    case kCryptAes128: {
        uint8_t key[16];
        ComputeAesObjectKey(encrypt.fileKey(), objectNumber, 0, key);
        return ObjectCipher::aes(key, sizeof key);
    }
    case kCryptAes256:
        return ObjectCipher::aes(encrypt.fileKey(), kAes256KeyLength);
    default:
        return ObjectCipher();
    }
}

void DecryptString(const PdfEncrypt& encrypt, std::string& bytes, int32_t objectNumber) {
    if (!encrypt.isEncrypted()) return;
    if (encrypt.hasPdfDoc() && encrypt.pdfDoc().xref().isCompressed(objectNumber)) return;
    if (CipherOf(encrypt, objectNumber, CipherTarget::kString).decryptWhole(bytes) != 0) bytes.clear();
}
