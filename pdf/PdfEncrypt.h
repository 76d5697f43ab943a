// The security state of a document and the ciphers that decrypt its strings and streams: RC4 or
// AES, as the crypt filters name them, with the file key the standard security handler derives
// from the empty user password. Until the security handler reads a trailer, a document is not
// encrypted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <memory>

#include "pdf/PdfUnit.h"
#include "support/Rc4.h"
#include "support/StreamDecryptor.h"

class PdfEncrypt;

// What the encryption dictionary and the trailer's /ID give: the bytes of the strings, not their
// stored text.
struct StandardSecurityValues {
    int32_t revision = 2;
    int32_t keyLength = 5;          // bytes of the file key: 5 for revision 2, /Length / 8 for 3
    std::string ownerEntry;         // /O
    std::string userEntry;          // /U
    int32_t permissions = 0;        // /P
    std::string documentId;         // first element of /ID
    bool encryptMetadata = true;    // /EncryptMetadata of /V 4: false adds four 0xFF to the key
};

// Longest RC4 and AES-128 file key: 128 bits.
constexpr size_t kMaxFileKeyLength = 16;
// The AES-256 file key of /V 5.
constexpr size_t kAes256KeyLength = 32;

// The cipher the crypt filters of the encryption dictionary name for streams and for strings:
// RC4 before /V 4; from /V 4 on /V2 (RC4), /AESV2 (AES-128), /AESV3 (AES-256) or the identity.
enum CryptMethod : int32_t {
    CryptIdentity = 0,
    CryptRc4 = 1,
    CryptAes128 = 2,
    CryptAes256 = 3
};

// The AESV2 key of object (number, generation): MD5 of the 16-byte file key, the low bytes of
// both numbers and "sAlT".
void ComputeAesObjectKey(const uint8_t fileKey[kMaxFileKeyLength], int32_t objectNumber, int32_t generation,
                         uint8_t objectKey[16]);

// The key of object (number, generation): MD5 of the file key and the low bytes of both numbers,
// keyLength + 5 bytes of it, at most 16. Returns that length.
size_t ComputeObjectKey(const uint8_t* fileKey, size_t keyLength, int32_t objectNumber, int32_t generation,
                        uint8_t objectKey[kMaxFileKeyLength]);

// RC4 keyed for one object. prepare starts a fresh keystream; the stream continues from one
// crypt call to the next, so one string or stream may be passed in pieces. A cipher is a plain
// value: copies decrypt independently.
class PdfCipher {
public:
    explicit PdfCipher(const PdfEncrypt* encrypt) : m_encrypt(encrypt) {}

    void prepare(int32_t objectNumber, int32_t generation);
    // Transforms the bytes in place; nothing for a length of 0 or less. Returns 0.
    int32_t crypt(uint8_t* buffer, int32_t length);
    int32_t crypt(std::string& bytes);

private:
    const PdfEncrypt* m_encrypt;
    Rc4State m_state{};
};

class PdfEncrypt : public PdfUnit {
public:
    PdfEncrypt() : m_cipher(this) {}
    ~PdfEncrypt() override;

    bool isEncrypted() const { return m_encrypted; }
    // The document's own cipher, overwritten by each prepare.
    PdfCipher& cipher() { return m_cipher; }
    // A cipher prepared for one object, independent of the document's.
    PdfCipher cipherFor(int32_t objectNumber, int32_t generation = 0) const;
    // The bytes of a string of object objectNumber, decrypted when the document is encrypted.
    // Strings of objects kept in object streams are not encrypted on their own (their stream
    // is) and stay as they are. An AES string that does not decrypt (bad length or padding)
    // becomes empty.
    void decryptString(std::string& bytes, int32_t objectNumber) const;
    // A decryptor for the data of stream objectNumber; null when the document is not encrypted
    // or its streams use the identity filter.
    std::unique_ptr<StreamDecryptor> streamDecryptor(int32_t objectNumber) const;
    CryptMethod streamMethod() const { return m_streamMethod; }
    // The AES key of stream objectNumber's data (16 bytes for AESV2, the 32-byte file key for
    // AESV3) and its length; 0 when the streams are not AES-encrypted.
    size_t aesStreamKey(int32_t objectNumber, uint8_t key[kAes256KeyLength]) const;
    CryptMethod stringMethod() const { return m_stringMethod; }

    const uint8_t* fileKey() const { return m_fileKey; }
    size_t fileKeyLength() const { return m_fileKeyLength; }
    int32_t revision() const { return m_values.revision; }
    int32_t permissions() const { return m_values.permissions; }
    const std::string& documentId() const { return m_values.documentId; }
    const std::string& ownerEntry() const { return m_values.ownerEntry; }
    const std::string& userEntry() const { return m_values.userEntry; }

    // Set by the security handler.
    void setDocumentId(const std::string& id) { m_values.documentId = id; }
    // Marks the document encrypted with these values and the key they give (at most 32 bytes),
    // strings and streams with RC4 unless setMethods says otherwise.
    void setEncrypted(const StandardSecurityValues& values, const uint8_t* fileKey, size_t keyLength);
    void setMethods(CryptMethod streams, CryptMethod strings) {
        m_streamMethod = streams;
        m_stringMethod = strings;
    }
    void clear();

private:
    StandardSecurityValues m_values;
    uint8_t m_fileKey[kAes256KeyLength] = {0};
    CryptMethod m_streamMethod = CryptRc4;
    CryptMethod m_stringMethod = CryptRc4;
    size_t m_fileKeyLength = 0;
    bool m_encrypted = false;
    PdfCipher m_cipher;
};
