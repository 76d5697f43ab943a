// Keys of the standard security handler's SHA-2 revisions from a user or an owner password: for /V 5
// (revision 6, and the earlier revision 5 of the same layout) the file key decrypted from /UE
// after /U has verified the password and checked against /Perms. (The AESV2 key of one object
// is in ObjectKeys.h.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The entries of a /V 5 encryption dictionary, as bytes (strings decoded).
struct AesV3Values {
    int32_t revision = 6;         // 5 or 6
    std::string userEntry;        // /U: 32-byte hash, 8-byte validation salt, 8-byte key salt
    std::string userKeyEntry;     // /UE: the file key encrypted with the user password's key
    std::string ownerEntry;       // /O: as /U, for the owner password (its hash takes /U too)
    std::string ownerKeyEntry;    // /OE: the file key encrypted with the owner password's key
    std::string permsEntry;       // /Perms: /P and the metadata flag, encrypted with the file key
    int32_t permissions = 0;      // /P
    bool encryptMetadata = true;  // /EncryptMetadata
};

constexpr size_t kAesV3KeyLength = 32;

// The hash of a password with an 8-byte salt and extra data (the 48 bytes of /U for the owner
// password, nothing for the user password): revision 5 one SHA-256; revision 6 the SHA-256,
// SHA-384 and SHA-512 rounds with AES-128 in between (at least 64, until the last byte of the
// round's data is at most the round number minus 32). 32 bytes into hash; false when the
// digest or cipher fails.
bool ComputeHardenedHash(int32_t revision, const uint8_t* password, size_t passwordLength, const uint8_t salt[8],
                         const uint8_t* extra, size_t extraLength, uint8_t hash[32]);

// The file key of user password (its bytes as the hash takes them, the first 127 counting; the
// empty one by default).
// 0, or ZAMPDF_ERR_FORMAT when /U or /UE or /Perms is too short, the password does not verify
// against /U, or /Perms does not decrypt to "adb" with the same /P and metadata flag.
int32_t ComputeAesV3FileKey(const AesV3Values& values, uint8_t fileKey[kAesV3KeyLength],
                            const std::string& password = std::string());

// The file key of owner password: as ComputeAesV3FileKey, the password verified against /O
// (its hash taking the 48 bytes of /U) and the key decrypted from /OE; ZAMPDF_ERR_FORMAT also for
// /O or /OE too short.
int32_t ComputeAesV3OwnerFileKey(const AesV3Values& values, uint8_t fileKey[kAesV3KeyLength],
                                 const std::string& password);
