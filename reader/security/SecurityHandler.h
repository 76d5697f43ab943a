// The standard security handler: reads /ID and /Encrypt of the newest trailer into the
// document's PdfEncrypt and derives the file key from the host's password (PdfDocument's, taken
// as the user and as the owner password) or from the empty user password.
#pragma once

#include <cstdint>

class PdfDictionary;
class PdfObjectsParser;

// 0 (also for a file that is not encrypted); ZAMPDF_ERR_FORMAT for an encryption dictionary that
// cannot be read; ZAMPDF_ERR_ENCRYPTED for encryption the driver cannot open: another security
// handler, a /V other than 0, 1, 2, 4 and 5, a revision that does not go with it (2 or 3 for RC4, 4
// for /V 4, 5 or 6 for /V 5), crypt filters it does not know, or a file that needs a user password
// and got none; ZAMPDF_ERR_PASSWORD when the password given is neither the user nor the owner
// password of a file the empty one does not open. Each refusal notes its reason in the document's
// problem text, naming the cipher (never the password).
int32_t LoadSecurity(PdfObjectsParser& parser, const PdfDictionary& trailer);
