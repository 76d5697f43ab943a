// Deleting and moving ranges of pages of a document the driver may modify.
#pragma once

#include <cstdint>

#include "handle/ZamPdfDoc.h"

// Deletes pages first to last (from 1). 0 or a negative error; nothing changes on an error, and
// running out of memory is also kept in lastError.
int32_t DeletePages(ZamPdfDoc* document, int32_t first, int32_t last);

// Moves pages first to last so that they come before page destination (count + 1: to the end).
// 0 or a negative error, as DeletePages.
int32_t MovePages(ZamPdfDoc* document, int32_t first, int32_t last, int32_t destination);
