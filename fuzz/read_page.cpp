// Fuzzes page reading: any bytes as the file, opened, every page in each image mode opened and
// read to its end in pieces of changing sizes, the page data of a tag read from the file, a
// reset and a second read. The delivered bytes stay inside the buffers given, every read
// loop ends, and where the page's data size tag tells a count the reads deliver exactly that
// many bytes before they end with ZAMPDF_ERR_NO_DATA.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/MemoryFile.h"
#include "zampdf.h"

namespace {

// Reads the page to its end; the sizes cycle through small and large pieces.
void ReadToEnd(ZamPdfDoc* document, ZamPdfPage* page, uint32_t seed) {
    static const int32_t kSizes[] = {1, 3, 4, 7, 512, 4096, 65536};
    int32_t told = -1;
    ZamTag* dataSize = TagListFind(ZamPdfPageTags(page), ZAMPDF_TAG_DATA_SIZE);
    if (!dataSize || TagGetValue(dataSize, &told) < 0) std::abort();
    int64_t delivered = 0;
    uint32_t step = seed;
    for (int guard = 0; guard < 100000; ++guard) {
        int32_t size = kSizes[step++ % (sizeof kSizes / sizeof kSizes[0])];
        // Exactly the size asked for, so that a write past it is caught.
        std::vector<uint8_t> buffer(static_cast<size_t>(size));
        int32_t got = ZamPdfPageRead(page, buffer.data(), size);
        if (got > size) std::abort();
        if (got < 0) {
            const int32_t error = ZamPdfError(document);
            if (error == 0) std::abort();
            if (told >= 0 && (error != ZAMPDF_ERR_NO_DATA || delivered != told)) std::abort();
            return;
        }
        delivered += got;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IOFuncs table = memoryfile::Table(data, size);
    ZamPdfDoc* document = nullptr;
    if (ZamPdfNew(&document) != 0) return 0;
    ZamPdfSetIOFns(document, &table);
    TagSetValues(TagListFind(ZamPdfDocTags(document), ZAMPDF_TAG_FILE_NAME), 0, ZAM_ASCII, 0, "in.pdf");
    TagSetValue(TagListFind(ZamPdfDocTags(document), ZAMPDF_TAG_OPEN_FLAGS), ZAMPDF_IO_READ);
    if (ZamPdfDocOpen(document) != 0) {
        ZamPdfFree(document);
        return 0;
    }
    ZamTag* modeTag = TagListFind(ZamPdfDocTags(document), ZAMPDF_TAG_IMAGE_MODE);
    for (int32_t mode = 0; mode <= 2; ++mode) {
        TagSetValue(modeTag, mode);
        const int32_t pages = ZamPdfDocPageCount(document);
        for (int32_t number = 1; number <= pages && number <= 16; ++number) {
            ZamPdfPage* page = nullptr;
            if (ZamPdfPageOpen(document, &page, number, 0) != 0) continue;
            ReadToEnd(document, page, static_cast<uint32_t>(number + mode));
            // The width tag's value taken as a file offset.
            ZamTag* width = TagListFind(ZamPdfPageTags(page), ZAMPDF_TAG_WIDTH);
            if (width) {
                TagSetFlags(width, ZAMTAG_FLAG_IN_FILE);
                uint8_t bytes[16];
                ZamPdfPageGetData(page, width, 1, ZAM_ASCII, sizeof bytes, bytes);
            }
            if (ZamPdfPageReset(page) == 0) ReadToEnd(document, page, 3);
            ZamPdfPageClose(page);
        }
    }
    ZamPdfDocClose(document);
    ZamPdfFree(document);
    return 0;
}
