// Key derivation of the PDF standard security handler: the file key of a user password, for
// every revision (the MD5 revisions 2 to 4 here, the SHA-2 revisions 5 and 6 in AesKeys.h), and
// the check of an MD5 revision's key against /U. Documents are opened with the empty password.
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
