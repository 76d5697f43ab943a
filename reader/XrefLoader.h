// Loading the cross-reference data of an existing file: startxref in the last 100 bytes, every
// classic cross-reference section of the /Prev chain into the document's offset map, and from
// the newest trailer the catalog, the security state and the information strings.
#pragma once

#include <cstdint>

#include "handle/ZamPdfDoc.h"

class PdfDictionary;

// Object numbers a file may use: below 2^23, the limit of PDF readers and of the three
// object-number bytes in an object's encryption key. Offsets and counts beyond are refused.
constexpr int32_t kObjectNumberLimit = 1 << 23;

// What the loading saw beyond the offset map, for deciding whether the file may be modified.
struct XrefSummary {
    int32_t sections = 0;            // sections read along the /Prev chain
    bool generations = false;        // an in-use entry with a generation other than 0
    int32_t highestObject = 0;       // highest object number in use, 0 when none
    int32_t startXref = -1;          // the offset startxref gives, -1 when not found
    // Where the document ends: the file's size, or the end of the %%EOF line of its last
    // complete update when bytes behind it (an update cut off) were ignored.
    int32_t documentEnd = 0;
    int32_t ignoredBytes = 0;        // bytes behind documentEnd, not part of the document
    bool rebuilt = false;            // the offset map was rebuilt by scanning the file
};

// Sets xrefOffset, nextObjectNumber (one past the highest object number in use), objectCount,
// rootObject, fills the offset map, the information strings and the security state. 0,
// ZAMPDF_ERR_FORMAT, or ZAMPDF_ERR_ENCRYPTED for an encryption this driver cannot open; the
// reason of a failure in words is noted in the document's problem.
//
// The cross-reference data is taken, in this order, from:
// 1. the startxref in the last 100 bytes, when its chain of sections loads with a trailer that
//    names the catalog;
// 2. otherwise the last complete update: looking back from the end, the newest "%%EOF" whose
//    startxref (among the 1024 bytes before it) leads to such a chain. The bytes behind that
//    %%EOF line (an update cut off by a crash or a kill) are not part of the document;
// 3. otherwise, with the document's recovery on, a table rebuilt by scanning the file.
int32_t OpenForReading(ZamPdfDoc* document, XrefSummary* summary = nullptr);

// Step 3 alone, for a file whose table loaded but whose page tree cannot be read through it
// (offsets that miss their objects): the offset map rebuilt by scanning the file, then the
// security state and the information strings as above.
int32_t OpenByRebuilding(ZamPdfDoc* document, XrefSummary* summary);

// xrefOffset = the number after the first "startxref" in the last 100 bytes. 0 or ZAMPDF_ERR_FORMAT.
int32_t FindStartXref(ZamPdfDoc* document);

// The six information strings of the dictionary (object number of the dictionary for the
// decryption, -1 for a direct one) into the document's PdfInfo. Always 0.
int32_t ReadInfoStrings(ZamPdfDoc* document, const PdfDictionary& information);
