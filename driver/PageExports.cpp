// The page exports: open, reset, close, tags, and the data read or written.
#include "driver/PageOpen.h"
#include "handle/PageHandle.h"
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
    RestartPageData(page);
    return 0;
}

int32_t ZamPdfPageClose(ZamPdfPage* page) {
    if (!page) return ZAMPDF_ERR_RANGE;
    return ClosePage(page);
}

ZamTagList* ZamPdfPageTags(ZamPdfPage* page) { return page ? page->tags : nullptr; }

// Reading the data of a page comes with the reader: until then it is not supported.
int32_t ZamPdfPageRead(ZamPdfPage*, void*, int32_t) { return ZAMPDF_ERR_FORMAT; }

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

int32_t ZamPdfPageGetData(ZamPdfPage*, ZamTag*, int32_t, int32_t, int32_t, void*) { return ZAMPDF_ERR_FORMAT; }

}  // extern "C"
