// The document exports: handle creation and release, open and close, the page count and the
// page edits, and the I/O table.
#include <cstring>

#include "driver/DocumentOpen.h"
#include "driver/PageOpen.h"
#include "handle/DocumentHandle.h"
#include "pdf/PdfDocument.h"
#include "writer/DocumentClose.h"
#include "writer/PageEdit.h"
#include "zampdf.h"

extern "C" {

int32_t ZamPdfNew(ZamPdfDoc** out) {
    if (!out) return ZAMPDF_ERR_RANGE;
    try {
        ZamTagList* list = nullptr;
        int32_t result = CreateOwnTagList(&list);
        if (result < 0) return result;
        result = CreateDocument(out, list);
        if (result < 0) {
            TagListDestroy(list);
            return result;
        }
        (*out)->ownsTags = true;
        return 0;
    } catch (...) {
        return ZAMPDF_ERR_MEMORY;
    }
}

int32_t ZamPdfNew2(ZamPdfDoc** out, ZamTagList* tags) {
    if (!out || !tags) return ZAMPDF_ERR_RANGE;
    try {
        return CreateDocument(out, tags);
    } catch (...) {
        return ZAMPDF_ERR_MEMORY;
    }
}

int32_t ZamPdfFree(ZamPdfDoc* document) {
    if (!document) return 0;
    try {
        ZamPdfDocClose(document);
    } catch (...) {
    }
    ReleaseDocument(document);
    return 0;
}

int32_t ZamPdfError(ZamPdfDoc* document) { return document ? document->lastError : ZAMPDF_ERR_RANGE; }

int32_t ZamPdfDocOpen(ZamPdfDoc* document) {
    if (!document) return ZAMPDF_ERR_RANGE;
    return OpenDocument(document);
}

int32_t ZamPdfDocClose(ZamPdfDoc* document) {
    if (!document) return ZAMPDF_ERR_RANGE;
    try {
        // Pages still open are finished first, so that their objects come before the table
        // that lists them. A page that fails to finish makes the close fail.
        const int32_t pagesClosed = CloseOpenPages(document);
        const int32_t closed = CloseDocument(document);
        return pagesClosed < 0 ? pagesClosed : closed;
    } catch (...) {
        // Whatever happened, the file does not stay open.
        if (document->ioHandle >= 0) {
            document->ioTable.Close(document->ioHandle);
            document->ioHandle = -1;
            document->pdfDocument->file().setHandle(-1);
        }
        return ZAMPDF_ERR_MEMORY;
    }
}

ZamTagList* ZamPdfDocTags(ZamPdfDoc* document) { return document ? document->tags : nullptr; }

int32_t ZamPdfDocPageCount(ZamPdfDoc* document) { return document ? DocumentPageCount(document) : 0; }

int32_t ZamPdfDocPageCheck(ZamPdfDoc* document, int32_t, int32_t* flag) {
    if (flag) *flag = 1;
    return ZamPdfDocPageCount(document);
}

int32_t ZamPdfDocPageMove(ZamPdfDoc* document, int32_t first, int32_t last, int32_t destination) {
    if (!document) return ZAMPDF_ERR_RANGE;
    try {
        return MovePages(document, first, last, destination);
    } catch (...) {
        document->lastError = ZAMPDF_ERR_MEMORY;
        return ZAMPDF_ERR_MEMORY;
    }
}

int32_t ZamPdfDocPageDelete(ZamPdfDoc* document, int32_t first, int32_t last) {
    if (!document) return ZAMPDF_ERR_RANGE;
    try {
        return DeletePages(document, first, last);
    } catch (...) {
        document->lastError = ZAMPDF_ERR_MEMORY;
        return ZAMPDF_ERR_MEMORY;
    }
}

int32_t ZamPdfSetIOFns(ZamPdfDoc* document, const IOFuncs* table) {
    if (!document || !table) return ZAMPDF_ERR_RANGE;
    std::memcpy(&document->ioTable, table, sizeof(IOFuncs));
    return 0;
}

int32_t ZamPdfGetIOFns(ZamPdfDoc* document, IOFuncs* table) {
    if (!document || !table) return ZAMPDF_ERR_RANGE;
    std::memcpy(table, &document->ioTable, sizeof(IOFuncs));
    return 0;
}

}  // extern "C"
