#include "reader/StreamCipher.h"

#include <cstring>
#include <new>
#include <type_traits>

#include "pdf/PdfDocument.h"
#include "pdf/PdfEncrypt.h"
#include "support/AesDecryptor.h"
#include "support/IOLayer.h"
#include "support/TrackedFile.h"
#include "zampdf.h"

namespace {

constexpr int32_t kBlock = static_cast<int32_t>(AesDecryptor::kBlockSize);

// An AES stream being read: plain byte i is stored at dataOffset + i.
struct AesStreamState {
    TrackedFile* file;
    int32_t dataOffset;
    int32_t position;      // index of the next plain byte
    int32_t cachedBlock;   // block whose plain text is in plain; -1 none
    int32_t keyLength;
    uint8_t key[kAes256KeyLength];
    uint8_t plain[kBlock];
};

static_assert(std::is_trivially_copyable<PdfCipher>::value, "a cipher is kept as plain bytes");
static_assert(sizeof(PdfCipher) <= sizeof(StreamCipher::state), "the cipher fits its storage");
static_assert(alignof(PdfCipher) <= 8, "the storage is aligned for the cipher");
static_assert(std::is_trivially_copyable<AesStreamState>::value, "the AES state is kept as plain bytes");
static_assert(sizeof(AesStreamState) <= sizeof(StreamCipher::state), "the AES state fits its storage");
static_assert(alignof(AesStreamState) <= 8, "the storage is aligned for the AES state");

AesStreamState* AesOf(StreamCipher* cipher) { return std::launder(reinterpret_cast<AesStreamState*>(cipher->state)); }

int32_t ReadAt(TrackedFile* file, int64_t offset, uint8_t* bytes, int32_t count) {
    if (offset < 0 || offset > INT32_MAX) return ZAMPDF_ERR_FORMAT;
    const int32_t at = static_cast<int32_t>(offset);
    if (IOSeek(file, at, 0) != at) return ZAMPDF_ERR_FORMAT;
    int32_t result = IOReadExact(file, bytes, count);
    return result < 0 ? result : 0;
}

// Block b's plain text into state.plain from its ciphertext (read from the file when null) and
// the ciphertext before it (read when null: the vector for block 0). The block's ciphertext is
// left in ciphertextOut for the block after it.
int32_t DecryptOneBlock(AesStreamState& state, int64_t block, const uint8_t* previous, const uint8_t* ciphertext,
                        uint8_t ciphertextOut[kBlock]) {
    uint8_t pair[2 * kBlock];
    const int64_t at = state.dataOffset + block * kBlock;
    int32_t result = 0;
    if (!previous && !ciphertext) {
        result = ReadAt(state.file, at - kBlock, pair, 2 * kBlock);
    } else {
        if (previous) {
            std::memcpy(pair, previous, kBlock);
        } else {
            result = ReadAt(state.file, at - kBlock, pair, kBlock);
        }
        if (result == 0) {
            if (ciphertext) {
                std::memcpy(pair + kBlock, ciphertext, kBlock);
            } else {
                result = ReadAt(state.file, at, pair + kBlock, kBlock);
            }
        }
    }
    if (result == 0) {
        result = AesDecryptor::decryptBlocks(state.key, static_cast<size_t>(state.keyLength), pair, pair + kBlock, 1,
                                             state.plain);
    }
    if (result != 0) {
        state.cachedBlock = -1;
        return result;
    }
    state.cachedBlock = static_cast<int32_t>(block);
    std::memcpy(ciphertextOut, pair + kBlock, kBlock);
    return 0;
}

int32_t AesDecrypt(AesStreamState& state, uint8_t* bytes, int32_t count) {
    const int64_t start = state.position;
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
                int32_t result = ReadAt(state.file, state.dataOffset + blockStart - kBlock, previous, kBlock);
                if (result != 0) return result;
            }
            uint8_t lastCiphertext[kBlock];
            std::memcpy(lastCiphertext, here + (blocks - 1) * kBlock, kBlock);
            int32_t result = AesDecryptor::decryptBlocks(state.key, static_cast<size_t>(state.keyLength), previous,
                                                         here, static_cast<size_t>(blocks), here);
            if (result != 0) {
                state.cachedBlock = -1;
                return result;
            }
            std::memcpy(state.plain, here + (blocks - 1) * kBlock, kBlock);
            state.cachedBlock = static_cast<int32_t>(block + blocks - 1);
            std::memcpy(previous, lastCiphertext, kBlock);
            havePrevious = true;
            position += blocks * kBlock;
            continue;
        }
        // Part of a block: its plain text is the one kept, or the block is read whole.
        const int64_t stop = end < blockEnd ? end : blockEnd;
        if (state.cachedBlock != block) {
            int32_t result = DecryptOneBlock(state, block, havePrevious ? previous : nullptr, nullptr, previous);
            if (result != 0) return result;
            havePrevious = true;
        } else {
            havePrevious = false;
        }
        std::memcpy(here, state.plain + (position - blockStart), static_cast<size_t>(stop - position));
        position = stop;
    }
    state.position = static_cast<int32_t>(end);
    return 0;
}

}  // namespace

void PrepareStreamCipher(StreamCipher* cipher, PdfDocument& document, TrackedFile* file, int32_t objectNumber,
                         int32_t dataOffset) {
    std::memset(cipher, 0, sizeof *cipher);
    PdfEncrypt& encrypt = document.encrypt();
    if (!encrypt.isEncrypted() || encrypt.streamMethod() == CryptIdentity) return;
    if (encrypt.streamMethod() == CryptAes128 || encrypt.streamMethod() == CryptAes256) {
        AesStreamState state{};
        state.file = file;
        state.dataOffset = dataOffset;
        state.cachedBlock = -1;
        state.keyLength = static_cast<int32_t>(encrypt.aesStreamKey(objectNumber, state.key));
        std::memcpy(cipher->state, &state, sizeof state);
        cipher->aes = true;
        cipher->active = true;
        return;
    }
    PdfCipher prepared = encrypt.cipherFor(objectNumber, 0);
    std::memcpy(cipher->state, &prepared, sizeof prepared);
    cipher->active = true;
}

int32_t StreamCipherDecrypt(void* cipher, uint8_t* bytes, int32_t count) {
    auto* stream = static_cast<StreamCipher*>(cipher);
    if (!stream->active || count <= 0) return 0;
    if (stream->aes) return AesDecrypt(*AesOf(stream), bytes, count);
    PdfCipher* keystream = std::launder(reinterpret_cast<PdfCipher*>(stream->state));
    keystream->crypt(bytes, count);
    return 0;
}

int32_t StreamCipherDecryptWhole(StreamCipher* cipher, std::string& bytes) {
    if (!cipher || !cipher->active || bytes.empty()) return 0;
    if (!cipher->aes) {
        if (bytes.size() > static_cast<size_t>(INT32_MAX)) return ZAMPDF_ERR_FORMAT;
        return StreamCipherDecrypt(cipher, reinterpret_cast<uint8_t*>(&bytes[0]), static_cast<int32_t>(bytes.size()));
    }
    const AesStreamState* state = AesOf(cipher);
    std::string plain;
    int32_t result = AesDecryptor::decrypt(state->key, static_cast<size_t>(state->keyLength),
                                           reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), plain);
    if (result != 0) return result;
    bytes.swap(plain);
    return 0;
}

int32_t AesPlainLength(PdfDocument& document, TrackedFile* file, int32_t objectNumber, int32_t offset, int32_t length,
                       int32_t* plainLength) {
    *plainLength = length;
    const PdfEncrypt& encrypt = document.encrypt();
    uint8_t key[kAes256KeyLength];
    const size_t keyLength = encrypt.aesStreamKey(objectNumber, key);
    if (keyLength == 0) return 0;
    *plainLength = 0;
    if (length == 0 || length == kBlock) return 0;
    if (length < 2 * kBlock || length % kBlock != 0 || offset < 0) return ZAMPDF_ERR_FORMAT;
    uint8_t pair[2 * kBlock];
    int32_t result = ReadAt(file, int64_t(offset) + length - 2 * kBlock, pair, 2 * kBlock);
    if (result != 0) return result;
    uint8_t last[kBlock];
    result = AesDecryptor::decryptBlocks(key, keyLength, pair, pair + kBlock, 1, last);
    if (result != 0) return result;
    const uint8_t padding = last[kBlock - 1];
    bool valid = padding >= 1 && padding <= kBlock;
    for (int32_t i = kBlock - (valid ? padding : 0); valid && i < kBlock; ++i) valid = last[i] == padding;
    if (!valid) return ZAMPDF_ERR_FORMAT;
    *plainLength = length - kBlock - padding;
    return 0;
}
