// The page exports: open, reset, close, tags, and the data read or written.
#include "driver/PageOpen.h"
#include "handle/PageHandle.h"
#include "reader/PageRead.h"
#include "writer/PageWriter.h"
#include "zampdf.h"

extern "C" {

int32_t ZamPdfPageOpen(ZamPdfDoc* document, ZamPdfPage** page, int32_t pageNumber, int32_t mode) {
    if (!document || !page) return ZAMPDF_ERR_RANGE;
    *page = nullptr;
    return OpenPage(document, page, pageNumber, mode);
}

int32_t ZamPdfPageReset(ZamPdfPage* page) {
    if (!page) return ZAMPDF_ERR_RANGE;
    try {
        return RestartPageData(page);
    } catch (...) {
        page->document->lastError = ZAMPDF_ERR_MEMORY;
        return ZAMPDF_ERR_MEMORY;
    }
}

int32_t ZamPdfPageClose(ZamPdfPage* page) {
    if (!page) return ZAMPDF_ERR_RANGE;
    return ClosePage(page);
}

ZamTagList* ZamPdfPageTags(ZamPdfPage* page) { return page ? page->tags : nullptr; }

int32_t ZamPdfPageRead(ZamPdfPage* page, void* buffer, int32_t size) {
    if (!page) return ZAMPDF_ERR_FAILED;
    try {
        return ReadPageData(page, buffer, size);
    } catch (...) {
        page->document->lastError = ZAMPDF_ERR_MEMORY;
        return ZAMPDF_ERR_FAILED;
    }
}

int32_t ZamPdfPageWrite(ZamPdfPage* page, const void* data, int32_t length) {
    if (!page) return ZAMPDF_ERR_FAILED;
    int32_t result;
    try {
        result = WritePageData(page, data, length);
    } catch (...) {
        result = ZAMPDF_ERR_MEMORY;
    }
    if (result < 0) {
        page->document->lastError = result;
        return ZAMPDF_ERR_FAILED;
    }
    return length;
}

int32_t ZamPdfPageGetData(ZamPdfPage* page, ZamTag* tag, int32_t start, int32_t type, int32_t count, void* buffer) {
    if (!page) return ZAMPDF_ERR_RANGE;
    try {
        return ReadPageTagData(page, tag, start, type, count, buffer);
    } catch (...) {
        page->document->lastError = ZAMPDF_ERR_MEMORY;
        return ZAMPDF_ERR_MEMORY;
    }
}

}  // extern "C"
