// The images a page draws: its content streams read in order as one content, Do of image
// XObjects (through form XObjects, nested, each with its resources and matrix) and inline images,
// each with the transformation in force where it is drawn.
#pragma once

#include <cstdint>
#include <vector>

#include "handle/ZamPdfDoc.h"

struct DrawnImage {
    // The image XObject's object number; for an inline image the object number of the content
    // stream (the page's, or a form's) that holds it.
    int32_t objectNumber;
    bool inlineImage;
    // For an inline image: where its BI begins in that stream's decoded content.
    int32_t inlineAt;
    // Whether matrix is where the content draws it (false: a page whose content cannot be read,
    // and its first listed image XObject taken).
    bool placed;
    // The linear part (a b c d) of the transformation the image is drawn in: its rows run along
    // (a b), its columns along (c d), in points of the page's default space.
    double matrix[4];
};

// The images page draws, in drawing order, into images. The page's content streams are those
// ReadPageObject listed; pageObject is the page dictionary's object number (its resources,
// inherited). A Do naming no XObject of the resources in force and forms nested too deep (or
// drawing themselves) are ZAMPDF_ERR_FORMAT; memory running out is ZAMPDF_ERR_MEMORY. Other
// XObjects (PostScript) draw no image. A content stream that cannot be decoded draws nothing
// known; when no image is found otherwise, the first image XObject of the page's resources stands
// for what the page draws, upright and not placed.
int32_t FindDrawnImages(ZamPdfPage* page, int32_t pageObject, std::vector<DrawnImage>& images);
