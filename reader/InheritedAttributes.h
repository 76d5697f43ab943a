// Page attributes that PDF lets a page inherit: /Resources, /MediaBox, /CropBox and /Rotate of a
// page that lacks them come from the nearest /Pages ancestor that has them, reached through the
// /Parent entries.
#pragma once

#include <cstdint>

class PdfDictionary;
class PdfObject;
class PdfObjectsParser;

// Ancestors searched above a page: page trees are balanced and shallow, and a file cannot make
// the search run longer.
constexpr int32_t kMaxInheritanceLevels = 64;

// The value of key in the page or in its nearest ancestor that has it, as stored (a reference is
// not followed); null when none has it, a /Parent is not a reference to a dictionary, the chain
// comes back to a node already on it, or it is longer than kMaxInheritanceLevels. An ancestor is
// read once per document: what it gives is a copy kept by the document's node attributes.
PdfObject* FindInherited(PdfObjectsParser& parser, const PdfDictionary& page, const char* key);
