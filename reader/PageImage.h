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

// In the every-image mode, the images each page of an existing document draws counted into the
// document's drawnCounts, once: each page's content is walked, the images themselves not kept. A
// page whose content cannot be walked counts one image, whose open tells the error. 0 (also in
// the other modes, for a document being written and one with no file, where nothing is counted) or
// ZAMPDF_ERR_MEMORY, the counts then unknown.
int32_t CountDrawnImages(ZamPdfDoc* document);

// Reads the description of image stream (filter, size, resolution, bits, decode, colour space)
// into record and the page's colour fields, and where its data lies into image slot index.
// 0 or a negative error.
int32_t DescribeImage(ZamPdfPage* page, PdfStream& stream, int32_t index, ImageDescription& record);
// Copies the description into the page's fields of the same names.
void CommitImageDescription(ZamPdfPage* page, const ImageDescription& record);
