// Fuzzes recovery: any bytes as the file with the recovery tag on, opened (the table read, or
// rebuilt by scanning, or rebuilt again when an object's header misses), its pages counted and
// every page opened and read to its end. Every read loop ends and a failure leaves its code.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/MemoryFile.h"
#include "zampdf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IOFuncs table = memoryfile::Table(data, size);
    ZamPdfDoc* document = nullptr;
    if (ZamPdfNew(&document) != 0) return 0;
    ZamPdfSetIOFns(document, &table);
    ZamTagList* tags = ZamPdfDocTags(document);
    TagSetValues(TagListFind(tags, ZAMPDF_TAG_FILE_NAME), 0, ZAM_ASCII, 0, "in.pdf");
    TagSetValue(TagListFind(tags, ZAMPDF_TAG_OPEN_FLAGS), ZAMPDF_IO_READ);
    ZamTag* recovery = TagCreate(ZAMPDF_TAG_RECOVER, ZAM_LONG, 0);
    if (!recovery || TagListAdd(tags, recovery) < 0) std::abort();
    TagSetValue(recovery, 1);
    if (ZamPdfDocOpen(document) != 0) {
        ZamPdfFree(document);
        return 0;
    }
    const int32_t pages = ZamPdfDocPageCount(document);
    if (pages < 0) std::abort();
    uint8_t buffer[4096];
    for (int32_t number = 1; number <= pages && number <= 64; ++number) {
        ZamPdfPage* page = nullptr;
        if (ZamPdfPageOpen(document, &page, number, 0) != 0) continue;
        for (int guard = 0;; ++guard) {
            if (guard == 100000) std::abort();
            const int32_t got = ZamPdfPageRead(page, buffer, sizeof buffer);
            if (got > int32_t(sizeof buffer)) std::abort();
            if (got < 0) {
                if (ZamPdfError(document) == 0) std::abort();
                break;
            }
        }
        ZamPdfPageClose(page);
    }
    ZamPdfDocClose(document);
    ZamPdfFree(document);
    return 0;
}
