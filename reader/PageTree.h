// The page-tree walk of an existing file: pages in document order into the page list and the
// page table, the XObjects of each page's own resources into the image lists, the nodes into
// the page-node table, and the page size the /Pages nodes give.
#pragma once

#include <cstdint>
#include <vector>

#include "handle/ZamPdfDoc.h"

class PdfDocument;

// How the tree is built, for deciding whether the driver may modify the file.
struct PageTreeSummary {
    // Every page is a kid of the root, every kid of the root a page, and each page's /Parent
    // names the root: the layout of the files this driver writes.
    bool flatUnderRoot = true;
    // Every page names exactly one XObject, so the page image list runs parallel to the pages.
    bool oneImagePerPage = true;
    // Every page's entry leads to its header as HeaderInPlace tells: checked as the walk reaches
    // each page, with the read-ahead on, so that telling it costs no read of its own.
    bool pageHeadersInPlace = true;
    // Per page its /MediaBox, inherited from the nearest node that has one (US Letter when none
    // has): llx, lly, urx, ury in 1/1000 point.
    std::vector<int32_t> mediaBoxes;
};

// Whether the object's entry leads to its header "n 0 obj" and a delimiter after it, where the
// driver writes it and where the rewrite of a page object starts its copy.
bool HeaderInPlace(PdfDocument& pdf, int32_t objectNumber);

// From the catalog rootObject: pagesObject, pageCount, pageImageCount, imageCount, the four page
// arrays, the page tables, mediaWidth and mediaHeight. 0, ZAMPDF_ERR_FORMAT (also for a node
// reached twice: a loop, or a kid shared by two nodes), or ZAMPDF_ERR_MEMORY.
int32_t WalkPageTree(ZamPdfDoc* document, PageTreeSummary* summary = nullptr);
