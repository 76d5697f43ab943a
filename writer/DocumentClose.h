// The document close: a written document gets its information dictionary, page tree,
// cross-reference table and trailer, and the file is closed.
#pragma once

#include <cstdint>

#include "handle/ZamPdfDoc.h"

// 0 or the first error. The document's pages are closed already, so that the objects of a
// written one come before the table that lists them. The file is closed and a created file
// without pages deleted in every case; a handle without a file has nothing to do.
int32_t CloseDocument(ZamPdfDoc* document);
