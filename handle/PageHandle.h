// The page handle: its creation, its tags, the restart of its data and its release, shared by
// the page open, the reader, the writer and the page close.
#pragma once

#include <cstdint>

#include "handle/ZamPdfDoc.h"

// Creates the page tags from the page's fields (width, height, bits, compression, resolution,
// derived photometric interpretation, and the colour map of an Indexed image) in its tag list.
int32_t BuildPageTags(ZamPdfPage* page);

// Unlinks the page from its document's open pages, takes it out of the live handles and frees it
// with its tags and buffers.
void ReleasePage(ZamPdfPage* page);

// A zeroed page of the document with its own empty tag list, not yet among the open pages. On
// an error *out may hold the half-built page, for ReleasePage.
int32_t CreatePage(ZamPdfDoc* document, int32_t pageNumber, ZamPdfPage** out);

// Enters the page first in its document's open pages.
void LinkOpenPage(ZamPdfPage* page);

