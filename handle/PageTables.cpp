#include "handle/PageTables.h"

#include <cstring>

#include "handle/PageArrays.h"
#include "support/Memory.h"

namespace {

constexpr int32_t kKidsAtFirst = 20;
constexpr int32_t kKidsGrowth = 10;

template <typename Row>
int32_t GrowRows(Row*& rows, int32_t& capacity, int32_t index, int32_t atFirst, int32_t factor) {
    if (index < 0) return ZAMPDF_ERR_RANGE;
    if (rows && index < capacity) return 0;
    int64_t grown = rows && capacity > 0 ? capacity : atFirst;
    while (index >= grown) grown *= factor;
    if (grown > INT32_MAX || static_cast<uint64_t>(grown) > SIZE_MAX / sizeof(Row)) return ZAMPDF_ERR_MEMORY;
    void* block = MemRealloc(rows, sizeof(Row) * static_cast<size_t>(grown), kMemZero);
    if (!block) return ZAMPDF_ERR_MEMORY;
    rows = static_cast<Row*>(block);
    capacity = static_cast<int32_t>(grown);
    return 0;
}

int32_t GrowPageRows(ZamPdfDoc* document, int32_t row) {
    PageTable& table = document->pageTable;
    return GrowRows(table.rows, table.capacity, row, kPageTableRowsAtFirst, 2);
}

int32_t GrowNodeRows(ZamPdfDoc* document, int32_t row) {
    PageNodeTable& table = document->pageNodeTable;
    return GrowRows(table.rows, table.capacity, row, kPageNodeRowsAtFirst, 2);
}

// Kids are indexed from 1, so index must stay below the capacity.
int32_t GrowKids(PageNodeRow& row, int32_t index) {
    return GrowRows(row.kids, row.kidsCapacity, index, kKidsAtFirst, kKidsGrowth);
}

int32_t AppendNodeRow(ZamPdfDoc* document, int32_t nodeObject, int32_t parentNode) {
    PageNodeTable& table = document->pageNodeTable;
    int32_t index = table.lastIndex + 1;
    int32_t result = GrowNodeRows(document, index);
    if (result < 0) return result;
    PageNodeRow& row = table.rows[index];
    std::memset(&row, 0, sizeof(row));
    row.nodeObject = nodeObject;
    row.parentNode = parentNode;
    table.lastIndex = index;
    return index;
}

// The row of a node's parent; -1 for the root (parent 0) or a parent without a row.
int32_t ParentRow(const ZamPdfDoc* document, int32_t rowIndex) {
    const PageNodeRow& row = document->pageNodeTable.rows[rowIndex];
    if (row.parentNode == 0) return -1;
    int32_t parent = FindNodeRow(document, row.parentNode);
    return parent == rowIndex ? -1 : parent;
}

bool RemoveKid(PageNodeRow& row, int32_t kid) {
    for (int32_t i = 1; i <= row.kidsCount; ++i) {
        if (row.kids[i] != kid) continue;
        std::memmove(&row.kids[i], &row.kids[i + 1], sizeof(int32_t) * static_cast<size_t>(row.kidsCount - i));
        row.kids[row.kidsCount--] = 0;
        return true;
    }
    return false;
}

// The node that takes a page inserted at row k: the node of the page now in row k, else the
// node of the last page, else row 0, which an empty table gets first (for the root of the
// document, 0 in a new one).
int32_t InsertionNodeRow(ZamPdfDoc* document, int32_t k) {
    const PageTable& pages = document->pageTable;
    int32_t occupantParent = k <= pages.count ? pages.rows[k].parentNode : 0;
    int32_t row = FindNodeRow(document, occupantParent);
    if (row < 0 && pages.count >= 1) row = FindNodeRow(document, pages.rows[pages.count].parentNode);
    if (row >= 0) return row;
    if (document->pageNodeTable.lastIndex < 0) return AppendNodeRow(document, document->pagesObject, 0);
    return 0;
}

// Steps shared by the insert and the move: the page goes into the node's kids before the page
// now in row k (appended when that one is not among them), and rows k on move up.
void EnterPageRow(ZamPdfDoc* document, int32_t k, int32_t pageObject, int32_t nodeRow) {
    PageTable& pages = document->pageTable;
    PageNodeRow& node = document->pageNodeTable.rows[nodeRow];
    int32_t occupant = k <= pages.count ? pages.rows[k].pageObject : 0;
    int32_t at = node.kidsCount + 1;
    for (int32_t i = 1; i <= node.kidsCount; ++i) {
        if (occupant != 0 && node.kids[i] == occupant) {
            at = i;
            break;
        }
    }
    std::memmove(&node.kids[at + 1], &node.kids[at], sizeof(int32_t) * static_cast<size_t>(node.kidsCount + 1 - at));
    node.kids[at] = pageObject;
    ++node.kidsCount;

    std::memmove(&pages.rows[k + 1], &pages.rows[k], sizeof(PageTableRow) * static_cast<size_t>(pages.count + 1 - k));
    pages.rows[k].pageObject = pageObject;
    pages.rows[k].parentNode = node.nodeObject;
    pages.rows[k].rewrite = false;
    ++pages.count;
    node.rewrite = true;
}

// Makes sure that row k can be entered without any allocation; returns the node row.
int32_t PrepareEntry(ZamPdfDoc* document, int32_t k) {
    int32_t result = GrowPageRows(document, document->pageTable.count + 1);
    if (result < 0) return result;
    int32_t nodeRow = InsertionNodeRow(document, k);
    if (nodeRow < 0) return nodeRow;
    PageNodeRow& node = document->pageNodeTable.rows[nodeRow];
    result = GrowKids(node, node.kidsCount + 1);
    return result < 0 ? result : nodeRow;
}

}  // namespace

int32_t FindNodeRow(const ZamPdfDoc* document, int32_t nodeObject) {
    const PageNodeTable& table = document->pageNodeTable;
    for (int32_t i = 0; i <= table.lastIndex; ++i)
        if (table.rows[i].nodeObject == nodeObject) return i;
    return -1;
}

int32_t StorePageRow(ZamPdfDoc* document, int32_t k, int32_t pageObject, int32_t parentNode) {
    if (k < 1) return ZAMPDF_ERR_RANGE;
    int32_t result = GrowPageRows(document, k);
    if (result < 0) return result;
    PageTable& table = document->pageTable;
    table.rows[k].pageObject = pageObject;
    table.rows[k].parentNode = parentNode;
    if (k > table.count) table.count = k;
    return 0;
}

int32_t AddNodeKid(ZamPdfDoc* document, int32_t nodeObject, int32_t kidObject, int32_t parentNode) {
    int32_t index = FindNodeRow(document, nodeObject);
    if (index < 0) index = AppendNodeRow(document, nodeObject, parentNode);
    if (index < 0) return index;
    PageNodeRow& row = document->pageNodeTable.rows[index];
    int32_t result = GrowKids(row, row.kidsCount + 1);
    if (result < 0) return result;
    row.nodeObject = nodeObject;
    row.parentNode = parentNode;
    row.kids[++row.kidsCount] = kidObject;
    return 0;
}

int32_t AppendNodeKids(ZamPdfDoc* document, int32_t nodeObject, int32_t parentNode, const int32_t* kids,
                       int32_t count) {
    if (count <= 0) return 0;
    if (count == INT32_MAX) return ZAMPDF_ERR_MEMORY;
    int32_t index = AppendNodeRow(document, nodeObject, parentNode);
    if (index < 0) return index;
    PageNodeRow& row = document->pageNodeTable.rows[index];
    int32_t result = GrowKids(row, count);
    if (result < 0) {
        --document->pageNodeTable.lastIndex;
        return result;
    }
    std::memcpy(&row.kids[1], kids, sizeof(int32_t) * static_cast<size_t>(count));
    row.kidsCount = count;
    return 0;
}

int32_t InsertPage(ZamPdfDoc* document, int32_t k, int32_t pageObject) {
    // Both the arrays and the table are checked before either changes.
    int32_t n = ArrayCount(document->pageList);
    if (k < 1 || k > n || k > document->pageTable.count + 1) return ZAMPDF_ERR_RANGE;
    int32_t nodeRow = PrepareEntry(document, k);
    if (nodeRow < 0) return nodeRow;

    int32_t result = ArrayInsertElement(document->pageList, k, pageObject);
    if (result < 0) return result;
    result = ArrayInsertElement(document->pageImageList, k, pageObject);
    if (result < 0) {
        ArrayRemoveElement(document->pageList, k);
        return result;
    }
    ++document->pageImageCount;

    EnterPageRow(document, k, pageObject, nodeRow);
    if (!document->newPagesTree) document->pagesObject = document->pageNodeTable.rows[nodeRow].nodeObject;
    return 0;
}

int32_t ReplacePage(ZamPdfDoc* document, int32_t k, int32_t pageObject) {
    PageTable& pages = document->pageTable;
    if (k < 1 || k > pages.count || k >= ArrayCount(document->pageList)) return ZAMPDF_ERR_RANGE;
    int32_t result = TagSetValues(document->pageList, k, ZAM_LONG, 1, &pageObject);
    if (result < 0) return result;
    // The image list stays in step with the page list: a written page stands there as its page
    // object, as InsertPage enters it.
    if (k < ArrayCount(document->pageImageList)) {
        result = TagSetValues(document->pageImageList, k, ZAM_LONG, 1, &pageObject);
        if (result < 0) return result;
    }
    PageTableRow& row = pages.rows[k];
    int32_t nodeObject = row.parentNode;
    int32_t nodeRow = FindNodeRow(document, row.parentNode);
    if (nodeRow >= 0) {
        PageNodeRow& node = document->pageNodeTable.rows[nodeRow];
        for (int32_t i = 1; i <= node.kidsCount; ++i) {
            if (node.kids[i] == row.pageObject) {
                node.kids[i] = pageObject;
                break;
            }
        }
        node.rewrite = true;
        nodeObject = node.nodeObject;
    }
    row.pageObject = pageObject;
    row.parentNode = nodeObject;
    if (!document->newPagesTree) document->pagesObject = nodeObject;
    return 0;
}

int32_t RemovePageRow(ZamPdfDoc* document, int32_t k) {
    PageTable& pages = document->pageTable;
    if (k < 1 || k > pages.count) return ZAMPDF_ERR_RANGE;
    int32_t nodeRow = FindNodeRow(document, pages.rows[k].parentNode);
    if (nodeRow >= 0) {
        PageNodeRow* rows = document->pageNodeTable.rows;
        RemoveKid(rows[nodeRow], pages.rows[k].pageObject);
        // A node left without kids leaves its parent too, as far up as that goes; the node that
        // keeps kids (or the root) is written again. Each step climbs one row, so a table whose
        // parents form a loop stops after visiting every row.
        for (int32_t steps = 0; rows[nodeRow].kidsCount == 0 && steps <= document->pageNodeTable.lastIndex; ++steps) {
            int32_t parent = ParentRow(document, nodeRow);
            if (parent < 0) break;
            RemoveKid(rows[parent], rows[nodeRow].nodeObject);
            nodeRow = parent;
        }
        rows[nodeRow].rewrite = true;
    }
    std::memmove(&pages.rows[k], &pages.rows[k + 1], sizeof(PageTableRow) * static_cast<size_t>(pages.count - k));
    pages.rows[pages.count].pageObject = 0;
    pages.rows[pages.count].parentNode = 0;
    --pages.count;
    return 0;
}

int32_t MovePageRow(ZamPdfDoc* document, int32_t from, int32_t to) {
    if (from == to) return 0;
    // The page leaves its row before it is entered again, so its new row lies within the rows
    // that remain plus one: 1 to the present count.
    PageTable& pages = document->pageTable;
    if (from < 1 || from > pages.count || to < 1 || to > pages.count) return ZAMPDF_ERR_RANGE;
    const int32_t pageObject = pages.rows[from].pageObject;
    const int32_t parentNode = pages.rows[from].parentNode;
    int32_t result = RemovePageRow(document, from);
    if (result < 0) return result;
    int32_t nodeRow = PrepareEntry(document, to);
    if (nodeRow < 0) return nodeRow;
    EnterPageRow(document, to, pageObject, nodeRow);
    if (pages.rows[to].parentNode != parentNode) pages.rows[to].rewrite = true;
    return 0;
}

int32_t ReserveNodeKids(ZamPdfDoc* document, int32_t extra) {
    PageNodeTable& table = document->pageNodeTable;
    for (int32_t i = 0; i <= table.lastIndex; ++i) {
        int64_t needed = int64_t{table.rows[i].kidsCount} + extra + 1;
        if (needed > INT32_MAX) return ZAMPDF_ERR_MEMORY;
        int32_t result = GrowKids(table.rows[i], static_cast<int32_t>(needed));
        if (result < 0) return result;
    }
    return 0;
}
