// Delivering a read page's image bytes to the host in pieces of any size, and the page data
// read of tags whose values lie in the file.
#pragma once

#include <cstdint>

#include "handle/ZamPdfDoc.h"

// Bytes placed in buffer (at most size), 0 for a size of 0, or -1 with the reason in the
// document's last error (ZAMPDF_ERR_NO_DATA when nothing is left).
int32_t ReadPageData(ZamPdfPage* page, void* buffer, int32_t size);
// Starts the delivery again from the first byte of the page's first image.
int32_t RestartPageData(ZamPdfPage* page);
// The values of a page tag, read from the file when the tag's ZAMTAG_FLAG_IN_FILE says they lie
// there.
int32_t ReadPageTagData(ZamPdfPage* page, ZamTag* tag, int32_t start, int32_t type, int32_t count, void* buffer);
