// The page open: a page to read goes to the reader, a page to write to the writer.
#pragma once

#include <cstdint>

#include "handle/ZamPdfDoc.h"

// Opens page pageNumber in the mode's direction and enters it among the document's open pages.
// On an error the document is as it was (only its file may have moved to the end), the error is
// in lastError and *out is untouched.
int32_t OpenPage(ZamPdfDoc* document, ZamPdfPage** out, int32_t pageNumber, int32_t mode);
