// The page object of a page opened for reading: its content streams, media box and rotation, read
// into the page's reading state.
#pragma once

#include <cstdint>

#include "handle/ZamPdfDoc.h"

// Reads page object objectNumber (its own references kept as references) into the reading
// state: contentCount and contentList, the media box and /Rotate.
// 0 or a negative error.
int32_t ReadPageObject(ZamPdfPage* page, int32_t objectNumber);

// Replaces list with a zeroed one of entries (at least 1) object numbers; null when memory runs
// out.
int32_t* ReplacePageList(int32_t*& list, int32_t entries);
