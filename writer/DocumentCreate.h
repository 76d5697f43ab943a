// A new document: the file is created, started with the PDF header, and object numbering
// begins after the numbers kept for the catalog, the page-tree root and the information
// dictionary of the layout.
#pragma once

#include <cstdint>

#include "handle/ZamPdfDoc.h"

// Creates the file through the Create slot (the PDF format value, the I/O arguments 3 and 4) and
// writes the header. 0 or a negative error; the document open closes and deletes the file on an
// error.
int32_t CreateNewDocument(ZamPdfDoc* document, const char* name, int32_t argument3, int32_t argument4);
