// What a PDF/A document (ZAMPDF_TAG_PDFA) adds to the writer's layout: its header, the refusal of
// page data no part permits, and at close the information dictionary in the form the XMP copy
// repeats, the metadata stream, the output intent, the catalog that names them and the trailer /ID.
// Every other byte, the pages' above all, is the layout's own.
#pragma once

#include <cstdint>
#include <string>

#include "handle/ZamPdfDoc.h"

class OutputBuffer;

// The header of a new document of the level: "%PDF-1.1\n" for none; for PDF/A the version the
// part reads (1.4, 1.7) and a comment of four bytes above 127, which marks the file as binary.
const char* HeaderOf(int32_t level);

// Whether the level takes image data of this compression (ZAMPDF_TAG_COMPRESSION): no part takes
// LZW.
bool ArchivalAllowsCompression(int32_t level, int32_t compression);

// The information values of a finished document before any escaping.
struct InformationValues {
    std::string creationDate;  // PDF date of the close
    std::string producer, creator, title, author, subject, keywords;
};

// Numbers the catalog of a PDF/A document names.
struct ArchivalObjects {
    int32_t metadata;
    int32_t outputIntent;
    bool catalogChanged;  // a number the file's catalog does not name yet
};

// The information dictionary of a PDF/A document as object `object`, gathered into out: the
// entries of the layout's dictionary with the empty ones left out, the creation date of the
// file's first version (for an edit) and /ModDate; then the metadata stream, and the output intent
// with its profile unless the file has one that fits its pages. objects receives the numbers.
// 0, or ZAMPDF_ERR_MEMORY when no profile could be made.
int32_t AddArchivalObjects(ZamPdfDoc* document, int32_t object, const InformationValues& values, OutputBuffer& out,
                           ArchivalObjects& objects);

// The catalog of a PDF/A document as object `catalog`, its page-tree root `pages`.
void AddArchivalCatalog(int32_t catalog, int32_t pages, const ArchivalObjects& objects, OutputBuffer& out);

// The trailer's /ID entry, after a line feed: "/ID [<document id><instance id>]" in hex; the ids
// are those AddArchivalObjects made.
std::string ArchivalTrailerId(const ZamPdfDoc* document);
