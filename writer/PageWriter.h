// Page writing: the open of a page to write, its data, and its close.
#pragma once

#include <cstdint>

#include "handle/ZamPdfDoc.h"

// Sets the defaults of a new page (a letter page at 300 dpi, CCITT Group 4) and moves the file to
// its end. The page is counted when it lies beyond the pages or is inserted. 0, or
// ZAMPDF_ERR_FOREIGN_FILE on a file this driver may not modify.
int32_t OpenPageForWriting(ZamPdfPage* page, int32_t pageNumber, int32_t mode);

// Appends the host's compressed data to the page's image; the first real data starts the image
// object. 0 or a negative error.
int32_t WritePageData(ZamPdfPage* page, const void* data, int32_t length);

// The close of a page opened for writing: finishes it when its image was started (the final image
// dictionary, the palette, the page and content objects, the page lists) and releases the page in
// every case. 0 or the first error.
int32_t CloseWrittenPage(ZamPdfPage* page);
