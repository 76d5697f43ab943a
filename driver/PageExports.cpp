// The page exports: open, reset, close, tags, and the data read or written. A page handle is
// looked up among the live ones first: one never given out, closed, or closed with its document
// is refused without being touched.
#include "driver/ExportGuard.h"
#include "driver/PageOpen.h"
#include "handle/HandleRegistry.h"
#include "handle/PageHandle.h"
#include "reader/PageRead.h"
#include "writer/PageWriter.h"
#include "zampdf.h"

extern "C" {

int32_t ZamPdfPageOpen(ZamPdfDoc* document, ZamPdfPage** page, int32_t pageNumber, int32_t mode) {
    if (!IsLiveDocument(document) || !page) return ZAMPDF_ERR_RANGE;
    *page = nullptr;
    return GuardExport([&] { return OpenPage(document, page, pageNumber, mode); }, ZAMPDF_ERR_MEMORY, document);
}

int32_t ZamPdfPageReset(ZamPdfPage* page) {
    if (!IsLivePage(page)) return ZAMPDF_ERR_RANGE;
    return GuardExport([&] { return RestartPageData(page); }, ZAMPDF_ERR_MEMORY, page->document);
}

int32_t ZamPdfPageClose(ZamPdfPage* page) {
    // Taken out before the close: of two closes of one page only one finds it.
    if (!ForgetPage(page)) return ZAMPDF_ERR_RANGE;
    return GuardExport([&] { return ClosePage(page); }, ZAMPDF_ERR_MEMORY);
}

ZamTagList* ZamPdfPageTags(ZamPdfPage* page) {
    return GuardExport([&]() -> ZamTagList* { return IsLivePage(page) ? page->tags : nullptr; }, nullptr);
}

int32_t ZamPdfPageRead(ZamPdfPage* page, void* buffer, int32_t size) {
    if (!IsLivePage(page)) return ZAMPDF_ERR_FAILED;
    return GuardExport([&] { return ReadPageData(page, buffer, size); }, ZAMPDF_ERR_FAILED, page->document);
}

int32_t ZamPdfPageWrite(ZamPdfPage* page, const void* data, int32_t length) {
    if (!IsLivePage(page)) return ZAMPDF_ERR_FAILED;
    return GuardExport(
        [&]() -> int32_t {
            const int32_t result = WritePageData(page, data, length);
            if (result < 0) {
                page->document->lastError = result;
                return ZAMPDF_ERR_FAILED;
            }
            return length;
        },
        ZAMPDF_ERR_FAILED, page->document);
}

int32_t ZamPdfPageGetData(ZamPdfPage* page, ZamTag* tag, int32_t start, int32_t type, int32_t count, void* buffer) {
    if (!IsLivePage(page)) return ZAMPDF_ERR_RANGE;
    return GuardExport([&] { return ReadPageTagData(page, tag, start, type, count, buffer); }, ZAMPDF_ERR_MEMORY,
                       page->document);
}

}  // extern "C"
