#include "support/AesDecryptor.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>
#include <limits>
#include <new>

#include "zampdf.h"

namespace {

EVP_CIPHER_CTX* Context(void* context) { return static_cast<EVP_CIPHER_CTX*>(context); }

}  // namespace

AesDecryptor::~AesDecryptor() {
    EVP_CIPHER_CTX_free(Context(m_context));
    OPENSSL_cleanse(m_key, sizeof m_key);
}

int32_t AesDecryptor::init(const uint8_t* key, size_t keyLength) {
    m_vectorFilled = 0;
    m_heldLength = 0;
    m_started = false;
    m_error = 0;
    OPENSSL_cleanse(m_key, sizeof m_key);
    if (keyLength != 16 && keyLength != 32) {
        m_keyLength = 0;
        m_error = ZAMPDF_ERR_FORMAT;
        return m_error;
    }
    std::memcpy(m_key, key, keyLength);
    m_keyLength = keyLength;
    if (!m_context) m_context = EVP_CIPHER_CTX_new();
    if (!m_context) {
        m_error = ZAMPDF_ERR_MEMORY;
        return m_error;
    }
    return 0;
}

int32_t AesDecryptor::decryptBlocks(const uint8_t* input, size_t length, uint8_t* output) {
    while (length > 0) {
        // EVP counts in int; pieces stay below its limit and whole blocks.
        size_t piece = length < size_t(1) << 30 ? length : size_t(1) << 30;
        int produced = 0;
        if (EVP_DecryptUpdate(Context(m_context), output, &produced, input, static_cast<int>(piece)) != 1 ||
            size_t(produced) != piece) {
            return ZAMPDF_ERR_FORMAT;
        }
        input += piece;
        output += piece;
        length -= piece;
    }
    return 0;
}

int32_t AesDecryptor::update(const uint8_t* input, size_t length, uint8_t* output, size_t& written) {
    written = 0;
    if (m_error) return m_error;
    if (!m_keyLength) return ZAMPDF_ERR_FORMAT;
    if (length == 0) return 0;
    if (!m_started) {
        size_t take = kBlockSize - m_vectorFilled < length ? kBlockSize - m_vectorFilled : length;
        std::memcpy(m_vector + m_vectorFilled, input, take);
        m_vectorFilled += take;
        input += take;
        length -= take;
        if (m_vectorFilled < kBlockSize) return 0;
        const EVP_CIPHER* cipher = m_keyLength == 16 ? EVP_aes_128_cbc() : EVP_aes_256_cbc();
        if (EVP_DecryptInit_ex(Context(m_context), cipher, nullptr, m_key, m_vector) != 1 ||
            EVP_CIPHER_CTX_set_padding(Context(m_context), 0) != 1) {
            m_error = ZAMPDF_ERR_FORMAT;
            return m_error;
        }
        m_started = true;
    }
    if (length == 0) return 0;
    size_t total = m_heldLength + length;
    if (total <= kBlockSize) {
        std::memcpy(m_held + m_heldLength, input, length);
        m_heldLength = total;
        return 0;
    }
    // Everything but the last 1 to 16 bytes: those may be the final, padded block.
    size_t blocks = (total - 1) / kBlockSize * kBlockSize;
    size_t used = 0;
    size_t direct = blocks;
    if (m_heldLength) {
        used = kBlockSize - m_heldLength;
        std::memcpy(m_held + m_heldLength, input, used);
        if (decryptBlocks(m_held, kBlockSize, output) != 0) {
            m_error = ZAMPDF_ERR_FORMAT;
            return m_error;
        }
        output += kBlockSize;
        direct -= kBlockSize;
    }
    if (decryptBlocks(input + used, direct, output) != 0) {
        m_error = ZAMPDF_ERR_FORMAT;
        return m_error;
    }
    used += direct;
    m_heldLength = length - used;
    std::memcpy(m_held, input + used, m_heldLength);
    written = blocks;
    return 0;
}

int32_t AesDecryptor::finish(uint8_t* output, size_t& written) {
    written = 0;
    if (m_error) return m_error;
    if (!m_keyLength) return ZAMPDF_ERR_FORMAT;
    if (!m_started) return m_vectorFilled == 0 ? 0 : ZAMPDF_ERR_FORMAT;
    if (m_heldLength == 0) return 0;
    if (m_heldLength != kBlockSize) {
        m_error = ZAMPDF_ERR_FORMAT;
        return m_error;
    }
    uint8_t block[kBlockSize];
    if (decryptBlocks(m_held, kBlockSize, block) != 0) {
        m_error = ZAMPDF_ERR_FORMAT;
        return m_error;
    }
    m_heldLength = 0;
    uint8_t padding = block[kBlockSize - 1];
    bool valid = padding >= 1 && padding <= kBlockSize;
    for (size_t i = kBlockSize - (valid ? padding : 0); valid && i < kBlockSize; ++i) valid = block[i] == padding;
    if (!valid) {
        OPENSSL_cleanse(block, sizeof block);
        m_error = ZAMPDF_ERR_FORMAT;
        return m_error;
    }
    written = kBlockSize - padding;
    std::memcpy(output, block, written);
    OPENSSL_cleanse(block, sizeof block);
    return 0;
}

int32_t AesDecryptor::decrypt(const uint8_t* key, size_t keyLength, const uint8_t* data, size_t length,
                              std::string& out) {
    out.clear();
    AesDecryptor decryptor;
    int32_t result = decryptor.init(key, keyLength);
    if (result) return result;
    try {
        out.resize(length + kBlockSize);
    } catch (const std::bad_alloc&) {
        return ZAMPDF_ERR_MEMORY;
    }
    uint8_t* output = reinterpret_cast<uint8_t*>(&out[0]);
    size_t written = 0;
    result = decryptor.update(data, length, output, written);
    size_t total = written;
    if (!result) result = decryptor.finish(output + total, written);
    if (result) {
        out.clear();
        return result;
    }
    out.resize(total + written);
    return 0;
}

int32_t AesDecryptor::decryptBlocks(const uint8_t* key, size_t keyLength, const uint8_t vector[kBlockSize],
                                    const uint8_t* input, size_t blocks, uint8_t* output) {
    if (keyLength != 16 && keyLength != 32) return ZAMPDF_ERR_FORMAT;
    if (blocks == 0) return 0;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    if (!context) return ZAMPDF_ERR_MEMORY;
    const EVP_CIPHER* cipher = keyLength == 16 ? EVP_aes_128_cbc() : EVP_aes_256_cbc();
    int32_t result = 0;
    if (EVP_DecryptInit_ex(context, cipher, nullptr, key, vector) != 1 || EVP_CIPHER_CTX_set_padding(context, 0) != 1) {
        result = ZAMPDF_ERR_FORMAT;
    }
    size_t left = blocks * kBlockSize;
    while (result == 0 && left > 0) {
        size_t piece = left < size_t(1) << 30 ? left : size_t(1) << 30;
        int produced = 0;
        if (EVP_DecryptUpdate(context, output, &produced, input, static_cast<int>(piece)) != 1 ||
            size_t(produced) != piece) {
            result = ZAMPDF_ERR_FORMAT;
        }
        input += piece;
        output += piece;
        left -= piece;
    }
    EVP_CIPHER_CTX_free(context);
    return result;
}
