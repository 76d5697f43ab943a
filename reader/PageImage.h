// Reading the image of an existing page: locating it and describing it in the page's fields.
#pragma once

#include <cstdint>

#include "handle/ZamPdfDoc.h"
#include "reader/ImageDescription.h"

class PdfStream;

// Fills width, height, bits and samples, the compression kind, orientation, resolution, the
// reading fields and, for an Indexed image, colorMapCount and the document's colorMap, for page
// pageNumber of the page's document. 0 or a negative error.
int32_t OpenPageForReading(ZamPdfPage* page, int32_t pageNumber);

// Reads the description of image stream (filter, size, resolution, bits, decode, colour space)
// into record and the page's colour fields, and where its data lies into image slot index.
// 0 or a negative error.
int32_t DescribeImage(ZamPdfPage* page, PdfStream& stream, int32_t index, ImageDescription& record);
// Copies the description into the page's fields of the same names.
void CommitImageDescription(ZamPdfPage* page, const ImageDescription& record);
