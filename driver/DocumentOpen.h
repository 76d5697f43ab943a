// The document open: an existing file goes to the reader, otherwise the writer creates one.
#pragma once

#include <cstdint>

#include "handle/ZamPdfDoc.h"

// Opens or creates the file named by the document tags. On an error the file is closed again (a
// file this open created is deleted), the error is in lastError and returned.
int32_t OpenDocument(ZamPdfDoc* document);
