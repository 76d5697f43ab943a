// Reading the image of an existing page: locating it and describing it in the page's fields.
#pragma once

#include <cstdint>

#include "handle/ZamPdfDoc.h"

// Fills width, height, bits and samples, the compression kind, orientation, resolution, the
// reading fields and, for an Indexed image, colorMapCount and the document's colorMap, for page
// pageNumber of the page's document. 0 or a negative error.
int32_t OpenPageForReading(ZamPdfPage* page, int32_t pageNumber);
