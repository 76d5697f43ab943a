// Deleting and moving ranges of pages of a document the driver may modify: the page arrays and
// the page tables change now, the file at the document close.
#include "writer/PageEdit.h"

#include "handle/DocumentHandle.h"
#include "handle/PageArrays.h"
#include "handle/PageTables.h"
#include "support/Memory.h"

namespace {

// A copy of elements [first, first + count) of an array tag, or of as many of them as it has.
class ElementCopy {
public:
    ElementCopy() = default;
    ElementCopy(const ElementCopy&) = delete;
    ElementCopy& operator=(const ElementCopy&) = delete;
    ~ElementCopy() { MemFree(m_values); }

    int32_t read(ZamTag* tag, int32_t first, int32_t count) {
        int32_t available = ArrayCount(tag) - first;
        m_count = count < available ? count : available;
        if (m_count <= 0) {
            m_count = 0;
            return 0;
        }
        m_values = static_cast<int32_t*>(MemAlloc(sizeof(int32_t) * static_cast<size_t>(m_count), 0));
        if (!m_values) return ZAMPDF_ERR_MEMORY;
        return TagGetValues(tag, first, ZAM_LONG, m_count, m_values);
    }
    int32_t write(ZamTag* tag, int32_t first) const {
        return m_count ? TagSetValues(tag, first, ZAM_LONG, m_count, m_values) : 0;
    }
    int32_t count() const { return m_count; }

private:
    int32_t* m_values = nullptr;
    int32_t m_count = 0;
};

int32_t Remember(ZamPdfDoc* document, int32_t result) {
    if (result == ZAMPDF_ERR_MEMORY) document->lastError = result;
    return result;
}

// Removes elements first to last of one page array: the later elements move down.
int32_t DeleteElements(ZamTag* tag, int32_t first, int32_t last, const ElementCopy& following) {
    int32_t count = ArrayCount(tag);
    if (first >= count) return 0;
    int32_t removed = (last < count ? last : count - 1) - first + 1;
    int32_t result = following.write(tag, first);
    if (result >= 0) result = TagSetCount(tag, count - removed);
    return result < 0 ? result : 0;
}

}  // namespace

int32_t DeletePages(ZamPdfDoc* document, int32_t first, int32_t last) {
    if (document->foreignFile) return ZAMPDF_ERR_FOREIGN_FILE;
    const int32_t n = ArrayCount(document->pageList);
    if (first < 1 || first > last || last >= n) return ZAMPDF_ERR_RANGE;
    // A document keeps at least one page: viewers reject a page tree without pages, and a new
    // document without pages is deleted at its close.
    if (first == 1 && last == n - 1) return ZAMPDF_ERR_RANGE;
    const int32_t removed = last - first + 1;
    int32_t cut = CutIgnoredBytes(document);
    if (cut < 0) return Remember(document, cut);

    // The copies come first, so that running out of memory changes nothing.
    ElementCopy pagesAfter, imagesAfter;
    int32_t result = pagesAfter.read(document->pageList, last + 1, n - 1 - last);
    if (result >= 0) result = imagesAfter.read(document->pageImageList, last + 1, n - 1 - last);
    if (result < 0) return Remember(document, result);

    for (int32_t i = 0; i < removed; ++i) {
        result = RemovePageRow(document, first);
        if (result < 0) return result;
    }
    result = DeleteElements(document->pageList, first, last, pagesAfter);
    if (result >= 0) result = DeleteElements(document->pageImageList, first, last, imagesAfter);
    if (result < 0) return Remember(document, result);
    document->pageCount -= removed;
    document->modified = true;
    return 0;
}

namespace {

// One page array rearranged: the range [first, last] goes before element destination. The
// copies are read by prepare, before anything changes; apply only writes within the array.
class ElementMove {
public:
    int32_t prepare(ZamTag* tag, int32_t first, int32_t last, int32_t destination) {
        m_tag = tag;
        m_first = first;
        m_last = last;
        m_destination = destination;
        int32_t result = m_range.read(tag, first, last - first + 1);
        if (result < 0) return result;
        return destination < first ? m_between.read(tag, destination, first - destination)
                                   : m_between.read(tag, last + 1, destination - last - 1);
    }
    int32_t apply() const {
        const int32_t n = m_last - m_first + 1;
        int32_t result = 0;
        if (m_destination < m_first) {
            result = m_between.write(m_tag, m_destination + n);
            if (result >= 0) result = m_range.write(m_tag, m_destination);
        } else {
            result = m_between.write(m_tag, m_first);
            if (result >= 0) result = m_range.write(m_tag, m_destination - n);
        }
        return result < 0 ? result : 0;
    }

private:
    ZamTag* m_tag = nullptr;
    int32_t m_first = 0, m_last = 0, m_destination = 0;
    ElementCopy m_range, m_between;
};

}  // namespace

int32_t MovePages(ZamPdfDoc* document, int32_t first, int32_t last, int32_t destination) {
    if (document->foreignFile) return ZAMPDF_ERR_FOREIGN_FILE;
    // Page numbers start at 1: a range or destination before the first page is refused even where
    // it would change nothing.
    if (first < 1 || destination < 1) return ZAMPDF_ERR_RANGE;
    if (first <= destination && destination <= int64_t{last} + 1) return 0;
    if (last < first) return ZAMPDF_ERR_RANGE;
    const int32_t n = ArrayCount(document->pageList);
    if (first < 1 || last >= n || destination < 1 || destination > n) return ZAMPDF_ERR_RANGE;
    const int32_t pages = last - first + 1;

    // Everything that needs memory comes before the first change: the copies of both arrays and
    // room for every kid that may arrive in a node, so that the steps below cannot fail half-way.
    ElementMove pageList, pageImageList;
    int32_t result = pageList.prepare(document->pageList, first, last, destination);
    if (result >= 0) result = pageImageList.prepare(document->pageImageList, first, last, destination);
    if (result >= 0) result = ReserveNodeKids(document, pages);
    if (result >= 0) result = CutIgnoredBytes(document);
    if (result < 0) return Remember(document, result);
    TagTouch(document->pageImageList);

    for (int32_t j = 0; j < pages; ++j) {
        result = destination > last ? MovePageRow(document, first, destination - 1)
                                    : MovePageRow(document, first + j, destination + j);
        if (result < 0) return result;
    }
    result = pageList.apply();
    if (result >= 0) result = pageImageList.apply();
    if (result < 0) return Remember(document, result);
    document->modified = true;
    return 0;
}
