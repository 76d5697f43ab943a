// The decryption of the data of one stream of an encrypted document as it is read, kept as plain
// bytes so that a page's reading state can hold it without construction. RC4 is a keystream;
// AES-CBC data is read at the positions of its plain text: the stored bytes after the 16-byte
// initialisation vector, each block decrypted with the one before it, which the cipher reads from
// the file itself when a piece does not hold it (a piece that starts or ends inside a block).
#pragma once

#include <cstdint>
#include <string>

class PdfDocument;
struct TrackedFile;

struct StreamCipher {
    bool active;     // false: the document is not encrypted, bytes pass unchanged
    bool aes;        // AES-CBC: state holds the key and the block read last
    alignas(8) uint8_t state[320];
};

// Starts the decryption of object objectNumber's data (generation 0); inactive for a document
// that is not encrypted or whose streams use the identity filter. For AES, dataOffset is where
// the first byte after the initialisation vector is stored in file: the bytes passed to
// StreamCipherDecrypt are those stored from there on, in order.
void PrepareStreamCipher(StreamCipher* cipher, PdfDocument& document, TrackedFile* file, int32_t objectNumber,
                         int32_t dataOffset);
// A DecryptFn over a StreamCipher: decrypts the next count stored bytes in place. 0, or the
// error of a read of the file (AES) or ZAMPDF_ERR_FORMAT when the cipher fails.
int32_t StreamCipherDecrypt(void* cipher, uint8_t* bytes, int32_t count);
// The whole stored data of a stream (vector and padding included for AES) replaced by its plain
// text, for a cipher just prepared (dataOffset not used). 0, or ZAMPDF_ERR_FORMAT for AES data
// whose length or padding is not valid (bytes then unchanged), ZAMPDF_ERR_MEMORY when memory
// runs out.
int32_t StreamCipherDecryptWhole(StreamCipher* cipher, std::string& bytes);

// The stored stream of an AES-encrypted document at offset with length bytes: the length of its
// plain text into plainLength, found by decrypting the last block with the one before it (or
// the vector). 0 (plainLength = length for a document whose streams are not AES-encrypted);
// ZAMPDF_ERR_FORMAT when the length is not 16 + a multiple of 16 or the padding is not valid
// (no data at all and the vector alone are empty plain text); the error of a read of the file.
int32_t AesPlainLength(PdfDocument& document, TrackedFile* file, int32_t objectNumber, int32_t offset, int32_t length,
                       int32_t* plainLength);
