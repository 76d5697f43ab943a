// The page open and close: a page to read goes to the reader, a page to write to the writer.
#pragma once

#include <cstdint>

#include "handle/ZamPdfDoc.h"

// Opens page pageNumber in the mode's direction and enters it among the document's open pages.
// On an error the document is as it was (only its file may have moved to the end), the error is
// in lastError and *out is untouched.
int32_t OpenPage(ZamPdfDoc* document, ZamPdfPage** out, int32_t pageNumber, int32_t mode);

// Closes the page and releases it in every case: a page to write is finished by the writer; a
// page opened for reading has nothing to finish. 0 or the writer's first error.
int32_t ClosePage(ZamPdfPage* page);

// Closes every page still open on the document, newest first. 0 or the first error.
int32_t CloseOpenPages(ZamPdfDoc* document);
