// Images wrapped in form XObjects: the image a form draws, through nested forms, and the
// orientation the page's, the forms' and their contents' matrices give it together.
#pragma once

#include <cstdint>

#include "handle/ZamPdfDoc.h"

class PdfStream;

// When the XObject is a form: the image it draws, the first image XObject of its own resources
// (through nested forms, the first form where it has no image), which stream and objectNumber
// then name. For the first image of the page (first) the orientation comes from the page's first
// content stream's matrix (as the orientation pass found it), the forms' and their contents'
// matrices combined. 0, or ZAMPDF_ERR_FORMAT for a form without an image.
int32_t FindFormImage(ZamPdfPage* page, PdfStream*& stream, int32_t& objectNumber, bool first);
