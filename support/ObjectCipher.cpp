#include "support/ObjectCipher.h"

#include <cstring>

#include "support/AesDecryptor.h"
#include "zampdf.h"

namespace {

constexpr int32_t kBlock = ObjectCipher::kAesBlockSize;

}  // namespace

ObjectCipher ObjectCipher::rc4(const uint8_t* key, size_t keyLength) {
    ObjectCipher cipher{};
    cipher.m_kind = kRc4;
    Rc4Init(&cipher.m_rc4, key, keyLength);
    return cipher;
}

ObjectCipher ObjectCipher::aes(const uint8_t* key, size_t keyLength) {
    ObjectCipher cipher{};
    cipher.m_kind = kAes;
    if (keyLength > sizeof cipher.m_key) keyLength = sizeof cipher.m_key;
    std::memcpy(cipher.m_key, key, keyLength);
    cipher.m_keyLength = static_cast<int32_t>(keyLength);
    cipher.m_cachedBlock = -1;
    return cipher;
}

int32_t ObjectCipher::decryptWhole(std::string& bytes) const {
    if (m_kind == kPlain || bytes.empty()) return 0;
    if (m_kind == kRc4) {
        Rc4State keystream = m_rc4;
        Rc4Crypt(&keystream, reinterpret_cast<uint8_t*>(&bytes[0]), bytes.size());
        return 0;
    }
    std::string plain;
    int32_t result = AesDecryptor::decrypt(m_key, static_cast<size_t>(m_keyLength),
                                           reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), plain);
    if (result != 0) return result;
    bytes.swap(plain);
    return 0;
}

void ObjectCipher::startPieces(const FileReader& file, int32_t plainOffset) {
    m_file = file;
    m_plainOffset = plainOffset;
    m_position = 0;
    m_cachedBlock = -1;
}

int32_t ObjectCipher::decryptPiece(uint8_t* bytes, int32_t count) {
    if (m_kind == kPlain || count <= 0) return 0;
    if (m_kind == kAes) return decryptAes(bytes, count);
    Rc4Crypt(&m_rc4, bytes, static_cast<size_t>(count));
    return 0;
}

int32_t ObjectCipher::readAt(int64_t offset, uint8_t* bytes, int32_t count) const {
    if (offset < 0 || offset > INT32_MAX) return ZAMPDF_ERR_FORMAT;
    return m_file.read(static_cast<int32_t>(offset), bytes, count);
}

// Block b's plain text into m_plain from its ciphertext, read from the file, and the ciphertext
// before it (read when null: the vector for block 0). The block's ciphertext is left in
// ciphertextOut for the block after it.
int32_t ObjectCipher::decryptOneBlock(int64_t block, const uint8_t* previous, uint8_t ciphertextOut[kBlock]) {
    uint8_t pair[2 * kBlock];
    const int64_t at = m_plainOffset + block * kBlock;
    int32_t result = 0;
    if (!previous) {
        result = readAt(at - kBlock, pair, 2 * kBlock);
    } else {
        std::memcpy(pair, previous, kBlock);
        result = readAt(at, pair + kBlock, kBlock);
    }
    if (result == 0) {
        result = AesDecryptor::decryptBlocks(m_key, static_cast<size_t>(m_keyLength), pair, pair + kBlock, 1, m_plain);
    }
    if (result != 0) {
        m_cachedBlock = -1;
        return result;
    }
    m_cachedBlock = static_cast<int32_t>(block);
    std::memcpy(ciphertextOut, pair + kBlock, kBlock);
    return 0;
}

int32_t ObjectCipher::decryptAes(uint8_t* bytes, int32_t count) {
    const int64_t start = m_position;
    const int64_t end = start + count;
    int64_t position = start;
    uint8_t previous[kBlock];
    bool havePrevious = false;  // previous holds the ciphertext of the block before position's
    while (position < end) {
        const int64_t block = position / kBlock;
        const int64_t blockStart = block * kBlock;
        const int64_t blockEnd = blockStart + kBlock;
        uint8_t* here = bytes + (position - start);
        if (position == blockStart && blockEnd <= end) {
            // A run of whole blocks decrypts in place; its last plain block is kept for a read
            // that ends inside the next piece.
            const int64_t blocks = (end - position) / kBlock;
            if (!havePrevious) {
                int32_t result = readAt(m_plainOffset + blockStart - kBlock, previous, kBlock);
                if (result != 0) return result;
            }
            uint8_t lastCiphertext[kBlock];
            std::memcpy(lastCiphertext, here + (blocks - 1) * kBlock, kBlock);
            int32_t result = AesDecryptor::decryptBlocks(m_key, static_cast<size_t>(m_keyLength), previous, here,
                                                         static_cast<size_t>(blocks), here);
            if (result != 0) {
                m_cachedBlock = -1;
                return result;
            }
            std::memcpy(m_plain, here + (blocks - 1) * kBlock, kBlock);
            m_cachedBlock = static_cast<int32_t>(block + blocks - 1);
            std::memcpy(previous, lastCiphertext, kBlock);
            havePrevious = true;
            position += blocks * kBlock;
            continue;
        }
        // Part of a block: its plain text is the one kept, or the block is read whole.
        const int64_t stop = end < blockEnd ? end : blockEnd;
        if (m_cachedBlock != block) {
            int32_t result = decryptOneBlock(block, havePrevious ? previous : nullptr, previous);
            if (result != 0) return result;
            havePrevious = true;
        } else {
            havePrevious = false;
        }
        std::memcpy(here, m_plain + (position - blockStart), static_cast<size_t>(stop - position));
        position = stop;
    }
    m_position = static_cast<int32_t>(end);
    return 0;
}

int32_t ObjectCipher::plainLength(const FileReader& file, int32_t offset, int32_t length, int32_t* plain) const {
    *plain = length;
    if (m_kind != kAes) return 0;
    *plain = 0;
    if (length == 0 || length == kBlock) return 0;
    if (length < 2 * kBlock || length % kBlock != 0 || offset < 0) return ZAMPDF_ERR_FORMAT;
    uint8_t pair[2 * kBlock];
    const int64_t at = int64_t(offset) + length - 2 * kBlock;
    if (at > INT32_MAX) return ZAMPDF_ERR_FORMAT;
    int32_t result = file.read(static_cast<int32_t>(at), pair, 2 * kBlock);
    if (result != 0) return result;
    uint8_t last[kBlock];
    result = AesDecryptor::decryptBlocks(m_key, static_cast<size_t>(m_keyLength), pair, pair + kBlock, 1, last);
    if (result != 0) return result;
    const uint8_t padding = last[kBlock - 1];
    bool valid = padding >= 1 && padding <= kBlock;
    for (int32_t i = kBlock - (valid ? padding : 0); valid && i < kBlock; ++i) valid = last[i] == padding;
    if (!valid) return ZAMPDF_ERR_FORMAT;
    *plain = length - kBlock - padding;
    return 0;
}
