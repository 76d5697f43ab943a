// The page table (page number to page object and parent node) and the page-node table (node to
// parent and kids), which mirror the page tree beside the page arrays: filled by the page-tree
// walk, edited when pages are written, deleted and moved; the writer writes them back at the
// document close.
#pragma once

#include <cstdint>

#include "handle/ZamPdfDoc.h"

// Row k of the page table; the table grows (doubling) until it fits. ZAMPDF_ERR_MEMORY when it
// cannot.
int32_t StorePageRow(ZamPdfDoc* document, int32_t k, int32_t pageObject, int32_t parentNode);

// Appends a kid to a node's row, appending the row first when the node has none.
int32_t AddNodeKid(ZamPdfDoc* document, int32_t nodeObject, int32_t kidObject, int32_t parentNode);

// Appends a row for a node that has none yet, holding its kids in order: the page-tree walk
// reaches each node once, so no search is needed. ZAMPDF_ERR_MEMORY when the table cannot grow.
int32_t AppendNodeKids(ZamPdfDoc* document, int32_t nodeObject, int32_t parentNode, const int32_t* kids,
                       int32_t count);

// Enters page object Q as page k, before the page now numbered k (k = count + 1 appends): into
// the page arrays, the page table and the kids of the node that takes it.
int32_t InsertPage(ZamPdfDoc* document, int32_t k, int32_t pageObject);

// Page k becomes object Q in the page list, the page table and its node's kids.
int32_t ReplacePage(ZamPdfDoc* document, int32_t k, int32_t pageObject);

// Takes page k out of the page table and out of its node's kids.
int32_t RemovePageRow(ZamPdfDoc* document, int32_t k);

// Moves the page in row from so that it ends up in row to (both from 1 to the count).
int32_t MovePageRow(ZamPdfDoc* document, int32_t from, int32_t to);

// Makes room in every node's kids for extra more kids, so that moves cannot run out of memory
// half-way.
int32_t ReserveNodeKids(ZamPdfDoc* document, int32_t extra);

// Row of the node with this object number, or -1.
int32_t FindNodeRow(const ZamPdfDoc* document, int32_t nodeObject);
