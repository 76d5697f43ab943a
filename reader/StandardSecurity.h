// Key derivation of the PDF standard security handler for RC4 encryption (revisions 2 and 3),
// from the empty user password: the file key and the check of the key against /U.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pdf/PdfEncrypt.h"

// The 32 bytes that pad a password (the empty one is all padding).
extern const uint8_t kPasswordPadding[32];

// The file key of the empty user password into key (keyLength bytes, at most 16).
void ComputeFileKey(const StandardSecurityValues& values, uint8_t key[kMaxFileKeyLength]);

// Whether the file key is the one of the user password: revision 2 compares the whole /U with
// the padding encrypted by the key, revision 3 the first 16 bytes of /U with the hash of the
// padding and the document ID encrypted 20 times.
bool UserKeyVerifies(const StandardSecurityValues& values, const uint8_t* key);
