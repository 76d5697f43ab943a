// The page handle: its tags and its release, shared by the page open and the page close.
#pragma once

#include <cstdint>

#include "driver/ZamPdfDoc.h"

// Creates the page tags from the page's fields (width, height, bits, compression, resolution,
// derived photometric interpretation, and the colour map of an Indexed image) in its tag list.
int32_t BuildPageTags(ZamPdfPage* page);

// Unlinks the page from its document's open pages and frees it with its tags and buffers.
void ReleasePage(ZamPdfPage* page);
