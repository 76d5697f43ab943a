// The document exports: handle creation and release, open and close, the page count and the
// page edits, and the I/O table. Every handle is looked up among the live ones first; one never
// given out, or already freed, is refused without being touched.
#include <cstring>

#include "driver/DocumentOpen.h"
#include "driver/ExportGuard.h"
#include "driver/PageOpen.h"
#include "handle/DocumentHandle.h"
#include "handle/HandleRegistry.h"
#include "pdf/PdfDocument.h"
#include "reader/PageImage.h"
#include "writer/DocumentClose.h"
#include "writer/PageEdit.h"
#include "zampdf.h"

namespace {

// A new handle, entered among the live ones before the host is given it.
int32_t CreateLiveDocument(ZamPdfDoc** out, ZamTagList* tags) {
    ZamPdfDoc* document = nullptr;
    int32_t result = CreateDocument(&document, tags);
    if (result < 0) return result;
    result = RegisterDocument(document);
    if (result < 0) {
        ReleaseDocument(document);
        return result;
    }
    *out = document;
    return 0;
}

// The document close. Whatever happens, the file does not stay open: a close that completes
// always leaves it closed, one ended by an exception may not.
int32_t CloseDocumentAndFile(ZamPdfDoc* document) noexcept {
    const int32_t result = GuardExport(
        [&] {
            // Pages still open are finished first, so that their objects come before the table
            // that lists them. A page that fails to finish makes the close fail.
            const int32_t pagesClosed = CloseOpenPages(document);
            const int32_t closed = CloseDocument(document);
            return pagesClosed < 0 ? pagesClosed : closed;
        },
        ZAMPDF_ERR_MEMORY);
    if (document->ioHandle >= 0) {
        document->ioTable.Close(document->ioHandle);
        document->ioHandle = -1;
        document->pdfDocument->file().setHandle(-1);
    }
    return result;
}

}  // namespace

extern "C" {

int32_t ZamPdfNew(ZamPdfDoc** out) {
    if (!out) return ZAMPDF_ERR_RANGE;
    return GuardExport(
        [&]() -> int32_t {
            ZamTagList* list = nullptr;
            int32_t result = CreateOwnTagList(&list);
            if (result < 0) return result;
            ZamPdfDoc* document = nullptr;
            result = CreateLiveDocument(&document, list);
            if (result < 0) {
                TagListDestroy(list);
                return result;
            }
            document->ownsTags = true;
            *out = document;
            return 0;
        },
        ZAMPDF_ERR_MEMORY);
}

int32_t ZamPdfNew2(ZamPdfDoc** out, ZamTagList* tags) {
    if (!out || !tags) return ZAMPDF_ERR_RANGE;
    return GuardExport([&] { return CreateLiveDocument(out, tags); }, ZAMPDF_ERR_MEMORY);
}

int32_t ZamPdfFree(ZamPdfDoc* document) {
    if (!document) return 0;
    return GuardExport(
        [&]() -> int32_t {
            // Taken out before anything else: of two frees of one handle, even on two threads at
            // once, only one finds it.
            if (!ForgetDocument(document)) return ZAMPDF_ERR_RANGE;
            CloseDocumentAndFile(document);
            ReleaseDocument(document);
            return 0;
        },
        0);
}

int32_t ZamPdfError(ZamPdfDoc* document) {
    return GuardExport([&]() -> int32_t { return IsLiveDocument(document) ? document->lastError : ZAMPDF_ERR_RANGE; },
                       ZAMPDF_ERR_RANGE);
}

int32_t ZamPdfDocOpen(ZamPdfDoc* document) {
    if (!IsLiveDocument(document)) return ZAMPDF_ERR_RANGE;
    return GuardExport([&] { return OpenDocument(document); }, ZAMPDF_ERR_MEMORY, document);
}

int32_t ZamPdfDocClose(ZamPdfDoc* document) {
    if (!IsLiveDocument(document)) return ZAMPDF_ERR_RANGE;
    return CloseDocumentAndFile(document);
}

ZamTagList* ZamPdfDocTags(ZamPdfDoc* document) {
    return GuardExport([&]() -> ZamTagList* { return IsLiveDocument(document) ? document->tags : nullptr; }, nullptr);
}

namespace {

// The page count, the pages counted first where every image they draw is a page; 0 when they
// cannot be (memory running out).
int32_t CountedPages(ZamPdfDoc* document) {
    return CountDrawnImages(document) == 0 ? DocumentPageCount(document) : 0;
}

}  // namespace

int32_t ZamPdfDocPageCount(ZamPdfDoc* document) {
    return GuardExport([&]() -> int32_t { return IsLiveDocument(document) ? CountedPages(document) : 0; }, 0);
}

int32_t ZamPdfDocPageCheck(ZamPdfDoc* document, int32_t, int32_t* flag) {
    return GuardExport(
        [&]() -> int32_t {
            if (!IsLiveDocument(document)) return 0;
            if (flag) *flag = 1;
            return CountedPages(document);
        },
        0);
}

int32_t ZamPdfDocPageMove(ZamPdfDoc* document, int32_t first, int32_t last, int32_t destination) {
    if (!IsLiveDocument(document)) return ZAMPDF_ERR_RANGE;
    ForgetDrawnCounts(document);
    return GuardExport([&] { return MovePages(document, first, last, destination); }, ZAMPDF_ERR_MEMORY, document);
}

int32_t ZamPdfDocPageDelete(ZamPdfDoc* document, int32_t first, int32_t last) {
    if (!IsLiveDocument(document)) return ZAMPDF_ERR_RANGE;
    ForgetDrawnCounts(document);
    return GuardExport([&] { return DeletePages(document, first, last); }, ZAMPDF_ERR_MEMORY, document);
}

int32_t ZamPdfSetIOFns(ZamPdfDoc* document, const IOFuncs* table) {
    if (!IsLiveDocument(document) || !table) return ZAMPDF_ERR_RANGE;
    return GuardExport(
        [&]() -> int32_t {
            std::memcpy(&document->ioTable, table, sizeof(IOFuncs));
            return 0;
        },
        ZAMPDF_ERR_MEMORY);
}

int32_t ZamPdfGetIOFns(ZamPdfDoc* document, IOFuncs* table) {
    if (!IsLiveDocument(document) || !table) return ZAMPDF_ERR_RANGE;
    return GuardExport(
        [&]() -> int32_t {
            std::memcpy(table, &document->ioTable, sizeof(IOFuncs));
            return 0;
        },
        ZAMPDF_ERR_MEMORY);
}

}  // extern "C"
