// Key derivation of the PDF standard security handler: the file key of a user password, for
// every revision (the MD5 revisions 2 to 4 here, the SHA-2 revisions 5 and 6 in AesKeys.h), and
// the check of an MD5 revision's key against /U; and the file key of an owner password.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pdf/PdfEncrypt.h"

// The 32 bytes that pad a password (the empty one is all padding).
extern const uint8_t kPasswordPadding[32];

// The bytes a password enters the MD5 key with: its first 32 bytes, completed by the padding.
void PadPassword(const std::string& password, uint8_t padded[32]);

// The file key of user password (revisions 2 to 4) into key (keyLength bytes, at most 16).
void ComputeFileKey(const StandardSecurityValues& values, uint8_t key[kMaxFileKeyLength],
                    const std::string& password = std::string());

// Whether the file key is the one of the user password: revision 2 compares the whole /U with
// the padding encrypted by the key, revision 3 the first 16 bytes of /U with the hash of the
// padding and the document ID encrypted 20 times.
bool UserKeyVerifies(const StandardSecurityValues& values, const uint8_t* key);

// The file key of user password for the revision of values (its /UE and /Perms for revisions 5
// and 6) into key, and its length. 0, or ZAMPDF_ERR_ENCRYPTED when the password does not open
// the document: the key fails the check against /U, or (revisions 5 and 6) /U or /UE or /Perms
// does not confirm it.
int32_t ComputeUserFileKey(const StandardSecurityValues& values, const std::string& password,
                           uint8_t key[kAes256KeyLength], size_t& keyLength);

// What /O gives for an owner password of revisions 2 to 4: the padded user password when the
// owner password is the document's, 32 bytes of noise otherwise. The key is the MD5 of the padded
// owner password (its whole digest hashed 50 more times from revision 3 on, then its first
// key-length bytes); revision 2 decrypts /O once with RC4, revisions 3 and 4 twenty times, with
// the key XORed with 19 down to 0.
void OwnerPasswordToUser(const StandardSecurityValues& values, const std::string& ownerPassword,
                         uint8_t userPassword[32]);

// The file key of owner password, as ComputeUserFileKey: revisions 2 to 4 through the user
// password /O gives, revisions 5 and 6 checked against /O and decrypted from /OE.
int32_t ComputeOwnerFileKey(const StandardSecurityValues& values, const std::string& password,
                            uint8_t key[kAes256KeyLength], size_t& keyLength);
