// The page-tree objects a modified document writes again at its close.
#pragma once

#include <cstdint>

#include "handle/ZamPdfDoc.h"

// Writes node row r as a /Pages object at the current position and records its offset.
int32_t WritePageNode(ZamPdfDoc* document, int32_t row);

// Copies the page object of row k to the current end of the file with its /Parent set to the
// row's parent node, and records the copy's offset.
int32_t RewritePageParent(ZamPdfDoc* document, int32_t k);
