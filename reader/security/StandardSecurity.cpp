#include "reader/security/StandardSecurity.h"

#include <openssl/crypto.h>

#include <cstring>

#include "reader/security/AesKeys.h"
#include "support/Md5.h"
#include "support/Rc4.h"
#include "zampdf.h"

const uint8_t kPasswordPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                      0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                      0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

namespace {

size_t KeyLength(const StandardSecurityValues& values) {
    if (values.keyLength < 5) return 5;
    if (values.keyLength > static_cast<int32_t>(kMaxFileKeyLength)) return kMaxFileKeyLength;
    return static_cast<size_t>(values.keyLength);
}

// The entries of /V 5 as the SHA-2 key derivation takes them.
AesV3Values AesV3ValuesOf(const StandardSecurityValues& values) {
    AesV3Values v3;
    v3.revision = values.revision;
    v3.userEntry = values.userEntry;
    v3.userKeyEntry = values.userKeyEntry;
    v3.ownerEntry = values.ownerEntry;
    v3.ownerKeyEntry = values.ownerKeyEntry;
    v3.permsEntry = values.permsEntry;
    v3.permissions = values.permissions;
    v3.encryptMetadata = values.encryptMetadata;
    return v3;
}

}  // namespace

void PadPassword(const std::string& password, uint8_t padded[32]) {
    const size_t length = password.size() < 32 ? password.size() : 32;
    std::memcpy(padded, password.data(), length);
    std::memcpy(padded + length, kPasswordPadding, 32 - length);
}

void ComputeFileKey(const StandardSecurityValues& values, uint8_t key[kMaxFileKeyLength], const std::string& password) {
    const size_t length = values.revision >= 3 ? KeyLength(values) : 5;
    uint8_t padded[32];
    PadPassword(password, padded);
    Md5Context context;
    Md5Init(&context);
    Md5Update(&context, padded, sizeof(padded));
    Md5Update(&context, values.ownerEntry.data(), values.ownerEntry.size());
    const uint32_t p = static_cast<uint32_t>(values.permissions);
    const uint8_t permissions[4] = {static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8),
                                    static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 24)};
    Md5Update(&context, permissions, sizeof(permissions));
    Md5Update(&context, values.documentId.data(), values.documentId.size());
    // Revision 4 with metadata left in the clear says so in the key.
    static const uint8_t kMetadataClear[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    if (values.revision >= 4 && !values.encryptMetadata) Md5Update(&context, kMetadataClear, sizeof kMetadataClear);
    uint8_t digest[16];
    Md5Final(&context, digest);
    // Revision 3 hashes the first key-length bytes of the digest 50 more times.
    if (values.revision >= 3)
        for (int round = 0; round < 50; ++round) Md5Digest(digest, length, digest);
    std::memset(key, 0, kMaxFileKeyLength);
    std::memcpy(key, digest, length);
}

bool UserKeyVerifies(const StandardSecurityValues& values, const uint8_t* key) {
    if (values.revision < 3) {
        if (values.userEntry.size() < 32) return false;
        uint8_t expected[32];
        std::memcpy(expected, kPasswordPadding, sizeof(expected));
        Rc4State state;
        Rc4Init(&state, key, 5);
        Rc4Crypt(&state, expected, sizeof(expected));
        return std::memcmp(expected, values.userEntry.data(), sizeof(expected)) == 0;
    }
    if (values.userEntry.size() < 16) return false;
    const size_t length = KeyLength(values);
    Md5Context context;
    Md5Init(&context);
    Md5Update(&context, kPasswordPadding, sizeof(kPasswordPadding));
    Md5Update(&context, values.documentId.data(), values.documentId.size());
    uint8_t expected[16];
    Md5Final(&context, expected);
    // Twenty encryptions: the file key itself, then the key with each byte XORed with 1 to 19.
    for (int round = 0; round < 20; ++round) {
        uint8_t roundKey[kMaxFileKeyLength];
        for (size_t i = 0; i < length; ++i) roundKey[i] = static_cast<uint8_t>(key[i] ^ round);
        Rc4State state;
        Rc4Init(&state, roundKey, length);
        Rc4Crypt(&state, expected, sizeof(expected));
    }
    return std::memcmp(expected, values.userEntry.data(), sizeof(expected)) == 0;
}

void OwnerPasswordToUser(const StandardSecurityValues& values, const std::string& ownerPassword,
                         uint8_t userPassword[32]) {
    const size_t length = values.revision >= 3 ? KeyLength(values) : 5;
    uint8_t padded[32];
    PadPassword(ownerPassword, padded);
    uint8_t digest[16];
    Md5Digest(padded, sizeof padded, digest);
    OPENSSL_cleanse(padded, sizeof padded);
    // Revision 3 on hashes the whole digest 50 more times.
    if (values.revision >= 3)
        for (int round = 0; round < 50; ++round) Md5Digest(digest, sizeof digest, digest);
    std::memset(userPassword, 0, 32);
    std::memcpy(userPassword, values.ownerEntry.data(), values.ownerEntry.size() < 32 ? values.ownerEntry.size() : 32);
    if (values.revision < 3) {
        Rc4State state;
        Rc4Init(&state, digest, length);
        Rc4Crypt(&state, userPassword, 32);
    } else {
        // /O was encrypted with the key XORed with 0 first and 19 last: undone from 19 down.
        for (int round = 19; round >= 0; --round) {
            uint8_t roundKey[kMaxFileKeyLength];
            for (size_t i = 0; i < length; ++i) roundKey[i] = static_cast<uint8_t>(digest[i] ^ round);
            Rc4State state;
            Rc4Init(&state, roundKey, length);
            Rc4Crypt(&state, userPassword, 32);
            OPENSSL_cleanse(roundKey, sizeof roundKey);
        }
    }
    OPENSSL_cleanse(digest, sizeof digest);
}

int32_t ComputeOwnerFileKey(const StandardSecurityValues& values, const std::string& password,
                            uint8_t key[kAes256KeyLength], size_t& keyLength) {
    if (values.revision <= 4) {
        uint8_t userPassword[32];
        OwnerPasswordToUser(values, password, userPassword);
        // Exactly 32 bytes: the padded user password enters the key as it is.
        std::string user(reinterpret_cast<const char*>(userPassword), sizeof userPassword);
        OPENSSL_cleanse(userPassword, sizeof userPassword);
        const int32_t result = ComputeUserFileKey(values, user, key, keyLength);
        OPENSSL_cleanse(&user[0], user.size());
        return result;
    }
    AesV3Values v3 = AesV3ValuesOf(values);
    if (ComputeAesV3OwnerFileKey(v3, key, password) != 0) return ZAMPDF_ERR_ENCRYPTED;
    keyLength = kAes256KeyLength;
    return 0;
}

int32_t ComputeUserFileKey(const StandardSecurityValues& values, const std::string& password,
                           uint8_t key[kAes256KeyLength], size_t& keyLength) {
    if (values.revision <= 4) {
        ComputeFileKey(values, key, password);
        if (!UserKeyVerifies(values, key)) return ZAMPDF_ERR_ENCRYPTED;
        keyLength = values.revision >= 3 ? KeyLength(values) : 5;
        return 0;
    }
    AesV3Values v3 = AesV3ValuesOf(values);
    if (ComputeAesV3FileKey(v3, key, password) != 0) return ZAMPDF_ERR_ENCRYPTED;
    keyLength = kAes256KeyLength;
    return 0;
}
