// The security state of a document: whether it is encrypted, the entries of its encryption
// dictionary, the file key the security handler (reader/security/) derived, and the cipher the
// crypt filters name for its streams and for its strings. Until the security handler reads a
// trailer, a document is not encrypted; the handler also makes each object's cipher from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pdf/PdfUnit.h"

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
    std::string userKeyEntry;       // /UE of /V 5: the file key encrypted under the user password
    std::string permsEntry;         // /Perms of /V 5: /P and the metadata flag under the file key
    std::string ownerKeyEntry;      // /OE of /V 5: the file key encrypted under the owner password
};

// Longest RC4 and AES-128 file key: 128 bits.
constexpr size_t kMaxFileKeyLength = 16;
// The AES-256 file key of /V 5.
constexpr size_t kAes256KeyLength = 32;

// The cipher the crypt filters of the encryption dictionary name for streams and for strings:
// RC4 before /V 4; from /V 4 on /V2 (RC4), /AESV2 (AES-128), /AESV3 (AES-256) or the identity.
enum CryptMethod : int32_t {
    kCryptIdentity = 0,
    kCryptRc4 = 1,
    kCryptAes128 = 2,
    kCryptAes256 = 3
};

class PdfEncrypt : public PdfUnit {
public:
    PdfEncrypt() = default;
    ~PdfEncrypt() override;

    bool isEncrypted() const { return m_encrypted; }
    CryptMethod streamMethod() const { return m_streamMethod; }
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
    CryptMethod m_streamMethod = kCryptRc4;
    CryptMethod m_stringMethod = kCryptRc4;
    size_t m_fileKeyLength = 0;
    bool m_encrypted = false;
};
