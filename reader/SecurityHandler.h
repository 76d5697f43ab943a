// The standard security handler: reads /ID and /Encrypt of the newest trailer into the
// document's PdfEncrypt and derives the key of the empty user password.
#pragma once

#include <cstdint>

class PdfDictionary;
class PdfObjectsParser;

// 0 (also for a file that is not encrypted); -4453 for an encryption dictionary that cannot be
// read; -15306 for encryption the driver cannot open: another security handler, AES, a
// revision other than 2 and 3, or a file that needs a user password.
int32_t LoadSecurity(PdfObjectsParser& parser, const PdfDictionary& trailer);
