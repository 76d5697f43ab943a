#include "pdf/PdfEncrypt.h"

#include <cstring>

#include "pdf/PdfDocument.h"
#include "support/AesDecryptor.h"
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

void ComputeAesObjectKey(const uint8_t fileKey[kMaxFileKeyLength], int32_t objectNumber, int32_t generation,
                         uint8_t objectKey[16]) {
    const uint32_t n = static_cast<uint32_t>(objectNumber);
    const uint32_t g = static_cast<uint32_t>(generation);
    const uint8_t suffix[9] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                               static_cast<uint8_t>(g), static_cast<uint8_t>(g >> 8), 's', 'A', 'l', 'T'};
    Md5Context context;
    Md5Init(&context);
    Md5Update(&context, fileKey, kMaxFileKeyLength);
    Md5Update(&context, suffix, sizeof(suffix));
    Md5Final(&context, objectKey);
}

namespace {

// RC4 as a stream decryptor: the keystream in place, nothing held back.
class Rc4StreamDecryptor : public StreamDecryptor {
public:
    explicit Rc4StreamDecryptor(const PdfCipher& cipher) : m_cipher(cipher) {}
    int32_t update(const uint8_t* input, size_t length, uint8_t* output, size_t& written) override {
        if (length) std::memmove(output, input, length);
        size_t done = 0;
        while (done < length) {
            // The cipher counts in 32 bits.
            size_t piece = length - done < (size_t(1) << 30) ? length - done : (size_t(1) << 30);
            m_cipher.crypt(output + done, static_cast<int32_t>(piece));
            done += piece;
        }
        written = length;
        return 0;
    }
    int32_t finish(uint8_t*, size_t& written) override {
        written = 0;
        return 0;
    }

private:
    PdfCipher m_cipher;
};

}  // namespace

std::unique_ptr<StreamDecryptor> PdfEncrypt::streamDecryptor(int32_t objectNumber) const {
    if (!m_encrypted) return nullptr;
    switch (m_streamMethod) {
    case CryptRc4:
        return std::make_unique<Rc4StreamDecryptor>(cipherFor(objectNumber));
    case CryptAes128:
    case CryptAes256: {
        auto aes = std::make_unique<AesDecryptor>();
        uint8_t key[16];
        const uint8_t* objectKey = m_fileKey;
        size_t length = kAes256KeyLength;
        if (m_streamMethod == CryptAes128) {
            ComputeAesObjectKey(m_fileKey, objectNumber, 0, key);
            objectKey = key;
            length = 16;
        }
        // A key of the right length always sets up; what fails later is the data's.
        aes->init(objectKey, length);
        return aes;
    }
    default:
        return nullptr;
    }
}

size_t PdfEncrypt::aesStreamKey(int32_t objectNumber, uint8_t key[kAes256KeyLength]) const {
    if (!m_encrypted) return 0;
    if (m_streamMethod == CryptAes128) {
        ComputeAesObjectKey(m_fileKey, objectNumber, 0, key);
        return 16;
    }
    if (m_streamMethod != CryptAes256) return 0;
    std::memcpy(key, m_fileKey, kAes256KeyLength);
    return kAes256KeyLength;
}

void PdfEncrypt::decryptString(std::string& bytes, int32_t objectNumber) const {
    if (!m_encrypted) return;
    if (hasPdfDoc() && pdfDoc().xref().isCompressed(objectNumber)) return;
    switch (m_stringMethod) {
    case CryptRc4: {
        PdfCipher cipher = cipherFor(objectNumber);
        cipher.crypt(bytes);
        return;
    }
    case CryptAes128:
    case CryptAes256: {
        uint8_t key[16];
        const uint8_t* objectKey = m_fileKey;
        size_t length = kAes256KeyLength;
        if (m_stringMethod == CryptAes128) {
            ComputeAesObjectKey(m_fileKey, objectNumber, 0, key);
            objectKey = key;
            length = 16;
        }
        std::string plain;
        if (AesDecryptor::decrypt(objectKey, length, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                  plain) != 0) {
            plain.clear();
        }
        bytes.swap(plain);
        return;
    }
    default:
        return;
    }
}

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
    m_streamMethod = m_stringMethod = CryptRc4;
}
