#include "pdf/PdfEncrypt.h"

#include <cstring>

#include "support/Md5.h"

PdfEncrypt::~PdfEncrypt() = default;

size_t ComputeObjectKey(const uint8_t* fileKey, size_t keyLength, int32_t objectNumber, int32_t generation,
                        uint8_t objectKey[kMaxFileKeyLength]) {
    if (keyLength > kMaxFileKeyLength) keyLength = kMaxFileKeyLength;
    const uint32_t n = static_cast<uint32_t>(objectNumber);
    const uint32_t g = static_cast<uint32_t>(generation);
    const uint8_t suffix[5] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                               static_cast<uint8_t>(g), static_cast<uint8_t>(g >> 8)};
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

void PdfCipher::prepare(int32_t objectNumber, int32_t generation) {
    uint8_t objectKey[kMaxFileKeyLength];
    size_t length = ComputeObjectKey(m_encrypt->fileKey(), m_encrypt->fileKeyLength(), objectNumber, generation,
                                     objectKey);
    std::memset(&m_state, 0, sizeof(m_state));
    Rc4Init(&m_state, objectKey, length);
}

int32_t PdfCipher::crypt(uint8_t* buffer, int32_t length) {
    if (length > 0) Rc4Crypt(&m_state, buffer, static_cast<size_t>(length));
    return 0;
}

int32_t PdfCipher::crypt(std::string& bytes) {
    if (!bytes.empty()) Rc4Crypt(&m_state, reinterpret_cast<uint8_t*>(&bytes[0]), bytes.size());
    return 0;
}

PdfCipher PdfEncrypt::cipherFor(int32_t objectNumber, int32_t generation) const {
    PdfCipher cipher(this);
    cipher.prepare(objectNumber, generation);
    return cipher;
}

void PdfEncrypt::decryptString(std::string& bytes, int32_t objectNumber) const {
    if (!m_encrypted) return;
    PdfCipher cipher = cipherFor(objectNumber);
    cipher.crypt(bytes);
}

void PdfEncrypt::setEncrypted(const StandardSecurityValues& values, const uint8_t* fileKey, size_t keyLength) {
    m_values = values;
    if (keyLength > kMaxFileKeyLength) keyLength = kMaxFileKeyLength;
    std::memset(m_fileKey, 0, sizeof(m_fileKey));
    std::memcpy(m_fileKey, fileKey, keyLength);
    m_fileKeyLength = keyLength;
    m_encrypted = true;
}

void PdfEncrypt::clear() {
    m_values = StandardSecurityValues();
    std::memset(m_fileKey, 0, sizeof(m_fileKey));
    m_fileKeyLength = 0;
    m_encrypted = false;
}
