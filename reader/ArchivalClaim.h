// The PDF/A claim of an existing file: the part its XMP metadata names, published as
// ZAMPDF_TAG_PDFA, and what an edit needs to keep the file conformant (the numbers of its metadata
// stream and output intent, its profile's components, its first version's date and document id).
#pragma once

#include <cstdint>
#include <string>

#include "handle/ZamPdfDoc.h"

// The claim of an XMP packet: the pdfaid:part value (attribute or element form) when the packet
// also names a conformance level (A, B or U), else 0. *createDate and *documentId receive
// xmp:CreateDate and xmpMM:DocumentID ("" when absent).
int32_t ParseArchivalClaim(const std::string& packet, std::string* createDate, std::string* documentId);

// Reads the catalog's /Metadata and /OutputIntents into document->archival and publishes the
// part in ZAMPDF_TAG_PDFA (0 when the file claims none). A claim that cannot be read is none: only
// a tag that cannot be set fails (its error).
int32_t ReadArchivalClaim(ZamPdfDoc* document);
