// Fuzzes the opening of existing documents: any bytes as the file, opened with a fixed password
// (kPassword: the seeds encrypted with it as their user or owner password open through it, the
// others through the empty user password or not at all), counted, every page number probed,
// closed. A file that opens as the driver's own is then edited (a page deleted or
// moved, chosen by the input's last byte) and closed into memory; the result must open again
// with the page count the edit leaves.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "handle/ZamPdfDoc.h"
#include "fuzz/MemoryFile.h"
#include "zampdf.h"

namespace {

// The password of the encrypted seeds (fuzz/seeds/open_document.sh).
constexpr char kPassword[] = "fuzz-password";

ZamPdfDoc* OpenFile(IOFuncs* table) {
    ZamPdfDoc* document = nullptr;
    if (ZamPdfNew(&document) != 0) return nullptr;
    ZamPdfSetIOFns(document, table);
    TagSetValues(TagListFind(ZamPdfDocTags(document), ZAMPDF_TAG_FILE_NAME), 0, ZAM_ASCII, 0, "in.pdf");
    // Never create: an input that does not open stays a failed open.
    TagSetValue(TagListFind(ZamPdfDocTags(document), ZAMPDF_TAG_OPEN_FLAGS), ZAMPDF_IO_READ_WRITE);
    ZamTag* password = TagCreate(ZAMPDF_TAG_PASSWORD, ZAM_ASCII, 0);
    if (password && TagListAdd(ZamPdfDocTags(document), password) < 0) TagDestroy(password);
    else if (password) TagSetValues(password, 0, ZAM_ASCII, 0, kPassword);
    if (ZamPdfDocOpen(document) != 0) {
        ZamPdfFree(document);
        return nullptr;
    }
    return document;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IOFuncs table = memoryfile::Table(data, size);
    ZamPdfDoc* document = OpenFile(&table);
    if (!document) return 0;
    const int32_t pages = ZamPdfDocPageCount(document);
    if (pages < 0) std::abort();
    for (int32_t k = -1; k <= pages + 1 && k <= 66; ++k) {
        ZamPdfPage* page = nullptr;
        if (ZamPdfPageOpen(document, &page, k, 0) == 0) ZamPdfPageClose(page);
    }
    int32_t expected = -1;
    if (!document->foreignFile && pages >= 2) {
        const uint8_t choice = size ? data[size - 1] : 0;
        if (choice & 1) {
            if (ZamPdfDocPageDelete(document, 1, 1) == 0) expected = pages - 1;
        } else {
            if (ZamPdfDocPageMove(document, pages, pages, 1) == 0) expected = pages;
        }
    }
    const int32_t closed = ZamPdfDocClose(document);
    ZamPdfFree(document);
    if (expected < 0 || closed != 0) return 0;

    // The edited file, opened again from what the close left in memory.
    ZamPdfDoc* again = OpenFile(&table);
    if (!again) std::abort();
    if (ZamPdfDocPageCount(again) != expected) std::abort();
    ZamPdfFree(again);
    return 0;
}
