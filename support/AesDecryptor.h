// AES-CBC decryption of the strings and streams of a file encrypted with AESV2 (AES-128) or
// AESV3 (AES-256): the first 16 bytes of the data are the initialisation vector, the rest whole
// blocks, and the last block ends with 1 to 16 bytes each holding the padding's length
// (PKCS #7). Fed in pieces of any size; the last block seen is held back until finish, as only
// it carries padding. The cipher is OpenSSL's libcrypto.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class AesDecryptor {
public:
    static constexpr size_t kBlockSize = 16;

    AesDecryptor() = default;
    AesDecryptor(const AesDecryptor&) = delete;
    AesDecryptor& operator=(const AesDecryptor&) = delete;
    ~AesDecryptor();

    // A key of 16 or 32 bytes. 0, ZAMPDF_ERR_FORMAT for another length, ZAMPDF_ERR_MEMORY when the
    // cipher cannot be set up.
    int32_t init(const uint8_t* key, size_t keyLength);
    // Decrypts what input completes. output has room for length + 16 bytes; written tells how many
    // were put there. 0, or ZAMPDF_ERR_FORMAT when the cipher fails; an error is returned again by
    // every later call.
    int32_t update(const uint8_t* input, size_t length, uint8_t* output, size_t& written);
    // The end of the data: the held block decrypted and its padding removed into output (room for
    // 16 bytes). 0, or ZAMPDF_ERR_FORMAT when the data after the vector is not a whole number of
    // blocks or the padding is not valid. No data at all, or the vector alone, decrypts to nothing.
    int32_t finish(uint8_t* output, size_t& written);

    // One string or a whole stream's data at once: 0 with out the plain text, or the error of
    // update or finish.
    static int32_t decrypt(const uint8_t* key, size_t keyLength, const uint8_t* data, size_t length, std::string& out);
    // Whole blocks from the middle of CBC data, no padding looked at: output (which may be input
    // itself) gets blocks * 16 bytes, the first block's chained with vector (the ciphertext block
    // before it, or the stream's initialisation vector). 0, ZAMPDF_ERR_FORMAT for a bad key length
    // or a cipher failure, ZAMPDF_ERR_MEMORY when the cipher cannot be set up.
    static int32_t decryptBlocks(const uint8_t* key, size_t keyLength, const uint8_t vector[kBlockSize],
                                 const uint8_t* input, size_t blocks, uint8_t* output);

private:
    int32_t decryptBlocks(const uint8_t* input, size_t length, uint8_t* output);

    void* m_context = nullptr;       // EVP_CIPHER_CTX
    uint8_t m_key[32] = {};
    size_t m_keyLength = 0;
    uint8_t m_vector[kBlockSize] = {};
    size_t m_vectorFilled = 0;
    bool m_started = false;          // the vector is complete and the cipher set up
    uint8_t m_held[kBlockSize] = {}; // 1 to 16 bytes of the data not yet decrypted
    size_t m_heldLength = 0;
    int32_t m_error = 0;
};
