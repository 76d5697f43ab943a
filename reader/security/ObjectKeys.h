// The key of each object's strings and stream data, and the one place that chooses its cipher:
// RC4 under the file key hashed with the object's number and generation (revisions 2 to 4), AES-128
// under the same hash with "sAlT" (AESV2), or AES-256 under the file key itself (AESV3), as the
// crypt filter of strings or of streams names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pdf/PdfEncrypt.h"
#include "support/ObjectCipher.h"

// The RC4 key of object (number, generation): MD5 of the file key and the low bytes of both
// numbers, keyLength + 5 bytes of it, at most 16. Returns that length.
size_t ComputeObjectKey(const uint8_t* fileKey, size_t keyLength, int32_t objectNumber, int32_t generation,
                        uint8_t objectKey[kMaxFileKeyLength]);

// The AESV2 key of object (number, generation): MD5 of the 16-byte file key, the low bytes of
// both numbers and "sAlT".
void ComputeAesObjectKey(const uint8_t fileKey[kMaxFileKeyLength], int32_t objectNumber, int32_t generation,
                         uint8_t objectKey[16]);

// What a cipher decrypts: each has its crypt filter (/StmF, /StrF).
enum class CipherTarget : int32_t { kStream, kString };

// The cipher of object objectNumber's stream data or strings (generation 0, which is all the
// object model keeps); one that passes bytes unchanged when the document is not encrypted or the
// crypt filter is the identity.
ObjectCipher CipherOf(const PdfEncrypt& encrypt, int32_t objectNumber, CipherTarget target);

// The bytes of a string of object objectNumber, decrypted when the document is encrypted.
// Strings of objects kept in object streams are not encrypted on their own (their stream is) and
// stay as they are. An AES string that does not decrypt (bad length or padding) becomes empty.
void DecryptString(const PdfEncrypt& encrypt, std::string& bytes, int32_t objectNumber);
