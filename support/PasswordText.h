// Password text as the standard security handler hashes it: SASLprep and UTF-8 for the AES-256
// revisions, PDFDocEncoding bytes for the earlier ones, and the clearing of buffers that held a
// password.
#pragma once

#include <string>

// The UTF-8 password prepared with the SASLprep profile of stringprep (mapping, NFKC
// normalisation, prohibited characters and the bidirectional check; unassigned code points
// allowed, as for a query), as UTF-8 again. False when the text is not UTF-8 or the profile
// refuses it.
bool SaslPrepPassword(const std::string& utf8, std::string& prepared);

// The UTF-8 password as PDFDocEncoding bytes, which agree with Latin-1 for the letters U+00A1 to
// U+00FF other than U+00AD: false unless the text holds at least one such letter and otherwise
// only ASCII, so that a password the bytes as given already stand for is never tried twice.
bool LatinPasswordToPdfDoc(const std::string& utf8, std::string& bytes);

// Overwrites the bytes (in a way the compiler keeps) and empties the string.
void WipeText(std::string& text);
