#include "driver/PageOpen.h"

#include "driver/ExportGuard.h"
#include "handle/DocumentHandle.h"
#include "handle/HandleRegistry.h"
#include "handle/PageHandle.h"
#include "reader/PageImage.h"
#include "writer/PageWriter.h"

namespace {

constexpr int32_t kModeWriteBits = ZAMPDF_PAGE_INSERT | ZAMPDF_PAGE_REPLACE | ZAMPDF_PAGE_UNLISTED;

}  // namespace

int32_t OpenPage(ZamPdfDoc* document, ZamPdfPage** out, int32_t pageNumber, int32_t mode) {
    // A failing write open leaves the document as it was (only its file has moved to the end).
    const int32_t pageCount = document->pageCount;
    const uint32_t writeMode = document->writeMode;
    const bool modified = document->modified;

    ZamPdfPage* page = nullptr;
    int32_t result = GuardExport(
        [&]() -> int32_t {
            int32_t opened = CreatePage(document, pageNumber, &page);
            if (opened >= 0) {
                if ((mode & kModeWriteBits) == 0) {
                    page->forReading = true;
                    // The error text tells why this open fails, if it does, and nothing older.
                    PublishErrorText(document, std::string());
                    opened = CountDrawnImages(document);
                    if (opened < 0) {
                        // The pages could not be counted: no number can be checked.
                    } else if (pageNumber < 1 || pageNumber > DocumentPageCount(document)) {
                        opened = ZAMPDF_ERR_PAGE_NUMBER;
                    } else {
                        opened = OpenPageForReading(page, pageNumber);
                    }
                } else {
                    // A written page changes what the pages draw: they are counted again.
                    ForgetDrawnCounts(document);
                    opened = OpenPageForWriting(page, pageNumber, mode);
                }
            }
            if (opened >= 0) opened = BuildPageTags(page);
            // Entered among the live handles last, once nothing else can fail.
            if (opened >= 0) opened = RegisterPage(page);
            return opened;
        },
        ZAMPDF_ERR_MEMORY);
    if (result < 0) {
        document->pageCount = pageCount;
        document->writeMode = writeMode;
        document->modified = modified;
        ReleasePage(page);
        document->lastError = result;
        return result;
    }
    // A refused image the page passes over is no failure of the page.
    if (page->forReading) PublishErrorText(document, std::string());
    LinkOpenPage(page);
    *out = page;
    return 0;
}

int32_t ClosePage(ZamPdfPage* page) {
    if (!page->forReading) return CloseWrittenPage(page);
    ReleasePage(page);
    return 0;
}

int32_t CloseOpenPages(ZamPdfDoc* document) {
    int32_t result = 0;
    while (document->openPages.next != &document->openPages) {
        int32_t closed = ClosePage(PageFromLinks(document->openPages.next));
        if (closed < 0 && result == 0) result = closed;
    }
    return result;
}
