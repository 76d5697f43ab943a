// Opening a file that exists: cross-reference data, page tree, information strings, and whether
// the driver may modify it.
#pragma once

#include <cstdint>

#include "handle/ZamPdfDoc.h"

// Called by the document open with ioHandle set to the opened file. 0 or a negative error; on
// an error the document open closes the file again.
int32_t OpenExistingDocument(ZamPdfDoc* document);
