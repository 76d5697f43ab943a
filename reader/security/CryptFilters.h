// Which cipher the standard security handler applies to streams and to strings. Before /V 4 both
// use RC4. From /V 4 on, /StmF and /StrF name crypt filters of the /CF dictionary (or the
// built-in /Identity, which leaves data as it is), and each filter's /CFM names its method:
// /V2 (RC4), /AESV2 (AES-128), /AESV3 (AES-256, /V 5 only) or /None.
#pragma once

#include <cstdint>

#include "pdf/PdfEncrypt.h"

class PdfDictionary;

struct CryptFilters {
    int32_t version = 0;          // /V
    CryptMethod streams = kCryptRc4;
    CryptMethod strings = kCryptRc4;
    // /EncryptMetadata (/V 4 and 5; true before): false leaves metadata streams unencrypted and
    // changes the file key of /V 4.
    bool encryptMetadata = true;
};

// From the encryption dictionary, its entries direct (/CF and the filters in it are dictionaries
// written in place, as every writer does). 0, or ZAMPDF_ERR_FORMAT for a /V other than 1, 2, 4 or 5
// (absent is 0, an old form of 1), a /StmF or /StrF that is not a name of /CF or /Identity, a
// filter without a known /CFM, or a method that does not belong to the version (AESV3 outside /V 5,
// anything but AESV3 or the identity in /V 5).
int32_t ReadCryptFilters(const PdfDictionary& encrypt, CryptFilters& filters);
