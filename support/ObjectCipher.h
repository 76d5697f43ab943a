// The decryption of one object's strings and stream data in an encrypted document: RC4 or AES-CBC
// under the object's key (what key and which cipher is the security handler's choice, made once
// per object). A plain value: copies decrypt independently, and zeroed memory is a cipher that
// passes bytes unchanged, so a page's reading state holds one without construction.
//
// RC4 is a keystream from the object's key on. AES data starts with a 16-byte initialisation
// vector and ends with a padded block (1 to 16 bytes each holding the padding's length): a whole
// string or stream loses both; read in pieces, the data is taken at the positions of its plain
// text, the stored bytes after the vector, each block decrypted with the one before it, which the
// cipher reads from the file itself when a piece does not hold it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/FileReader.h"
#include "support/Rc4.h"

class ObjectCipher {
public:
    static constexpr int32_t kAesBlockSize = 16;

    // Passes bytes unchanged (a document that is not encrypted, the identity crypt filter).
    ObjectCipher() = default;
    // RC4 under key (up to 16 bytes): its keystream starts at the first byte given.
    static ObjectCipher rc4(const uint8_t* key, size_t keyLength);
    // AES-CBC under key: 16 bytes (AES-128) or 32 (AES-256).
    static ObjectCipher aes(const uint8_t* key, size_t keyLength);

    bool active() const { return m_kind != kPlain; }
    bool isAes() const { return m_kind == kAes; }

    // A whole string's or stream's stored bytes replaced by their plain text, the keystream or
    // the vector starting at their first byte whatever pieces went before. 0; ZAMPDF_ERR_FORMAT
    // for AES data whose length or padding is not valid (the bytes are then unchanged);
    // ZAMPDF_ERR_MEMORY when memory runs out.
    int32_t decryptWhole(std::string& bytes) const;

    // Starts reading the data in pieces: the first byte given to decryptPiece is the one stored at
    // plainOffset of file (for AES, the first after the vector, which lies just before it).
    void startPieces(const FileReader& file, int32_t plainOffset);
    // The next count stored bytes, in place. 0, or the error of a read of the file (AES) or
    // ZAMPDF_ERR_FORMAT when the cipher fails.
    int32_t decryptPiece(uint8_t* bytes, int32_t count);

    // The length of the plain text of the length stored bytes at offset of file: length itself
    // but for AES, whose last block is decrypted (with the one before it, or the vector) for its
    // padding. 0; ZAMPDF_ERR_FORMAT for AES data that is not the vector and whole blocks or whose
    // padding is not valid (no data at all and the vector alone are empty plain text); the error
    // of a read of the file.
    int32_t plainLength(const FileReader& file, int32_t offset, int32_t length, int32_t* plain) const;

private:
    enum Kind : uint8_t { kPlain = 0, kRc4, kAes };

    int32_t readAt(int64_t offset, uint8_t* bytes, int32_t count) const;
    int32_t decryptOneBlock(int64_t block, const uint8_t* previous, uint8_t ciphertextOut[kAesBlockSize]);
    int32_t decryptAes(uint8_t* bytes, int32_t count);

    Kind m_kind;
    Rc4State m_rc4;                   // RC4: the keystream so far
    uint8_t m_key[32];                // AES: the key
    int32_t m_keyLength;
    FileReader m_file;                // AES pieces: where the blocks before a piece are read
    int32_t m_plainOffset;            // AES pieces: plain byte i is stored at m_plainOffset + i
    int32_t m_position;               // AES pieces: index of the next plain byte
    int32_t m_cachedBlock;            // AES pieces: the block whose plain text m_plain holds; -1 none
    uint8_t m_plain[kAesBlockSize];
};
