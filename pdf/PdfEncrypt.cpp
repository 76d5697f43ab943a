#include "pdf/PdfEncrypt.h"

#include <cstring>

PdfEncrypt::~PdfEncrypt() = default;

void PdfEncrypt::setEncrypted(const StandardSecurityValues& values, const uint8_t* fileKey, size_t keyLength) {
    m_values = values;
    if (keyLength > kAes256KeyLength) keyLength = kAes256KeyLength;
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
    m_streamMethod = m_stringMethod = kCryptRc4;
}
