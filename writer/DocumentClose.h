// The document close: pages still open are finished, a written document gets its information
// dictionary, page tree, cross-reference table and trailer, and the file is closed.
#pragma once

#include <cstdint>

#include "handle/ZamPdfDoc.h"

// 0 or the first error. The file is closed and a created file without pages deleted in every
// case; a handle without a file only has its open pages closed.
int32_t CloseDocument(ZamPdfDoc* document);
