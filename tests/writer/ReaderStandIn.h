// Opens a file that this driver wrote the way the reader does once it exists: the file handle,
// the offsets of the cross-reference table, the catalog and page-tree root, the page arrays and
// the page tables as the page-tree walk fills them, the producer test, the file length and
// position. It reads only the driver's own fixed layout (one root, pages as its kids).
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "handle/ZamPdfDoc.h"
#include "pdf/PdfDocument.h"
#include "support/IOLayer.h"
#include "handle/PageTables.h"
#include "zampdf.h"

namespace writertest {

inline long NumberAfter(const std::string& text, size_t from, const char* key) {
    size_t at = text.find(key, from);
    if (at == std::string::npos) return -1;
    return std::strtol(text.c_str() + at + std::strlen(key), nullptr, 10);
}

inline std::string ObjectText(const std::string& file, long offset) {
    size_t end = file.find("endobj", static_cast<size_t>(offset));
    return file.substr(static_cast<size_t>(offset), end - static_cast<size_t>(offset));
}

inline std::vector<int> KidsOf(const std::string& nodeText) {
    std::vector<int> kids;
    size_t at = nodeText.find("/Kids [");
    if (at == std::string::npos) return kids;
    const char* p = nodeText.c_str() + at + 7;
    for (;;) {
        char* end = nullptr;
        long kid = std::strtol(p, &end, 10);
        if (end == p) break;
        kids.push_back(static_cast<int>(kid));
        p = std::strstr(end, "R");
        if (!p) break;
        ++p;
    }
    return kids;
}

// 0, or -1 when the file is not of the driver's layout.
inline int OpenAsReader(ZamPdfDoc* document, const std::string& name, const std::string& file) {
    IOFuncs& io = document->ioTable;
    int32_t handle = io.Open(name.c_str(), ZAMPDF_FORMAT_PDF, 0, nullptr, ZAMPDF_IO_READ_WRITE);
    if (handle < 0) return -1;
    document->ioHandle = handle;
    document->pdfDocument->file().setHandle(handle);
    document->modified = 0;
    document->created = 0;

    size_t startxref = file.rfind("startxref\n");
    if (startxref == std::string::npos) return -1;
    long table = std::strtol(file.c_str() + startxref + 10, nullptr, 10);
    long size = NumberAfter(file, static_cast<size_t>(table), "xref\n0 ");
    if (size <= 0) return -1;
    size_t entries = file.find('\n', static_cast<size_t>(table) + 5) + 1;
    PdfXref& xref = document->pdfDocument->xref();
    // A free entry ("f" in column 17) has offset 0, whatever number its first field links to.
    for (long n = 0; n < size; ++n) {
        const char* entry = file.c_str() + entries + 20 * static_cast<size_t>(n);
        xref.entry(static_cast<int32_t>(n)) = entry[17] == 'f' ? 0 : static_cast<int32_t>(std::strtol(entry, nullptr, 10));
    }
    document->objectCount = static_cast<int32_t>(size);
    document->nextObjectNumber = static_cast<int32_t>(size);
    document->xrefOffset = static_cast<int32_t>(table);

    size_t trailer = file.find("trailer", entries);
    document->rootObject = static_cast<int32_t>(NumberAfter(file, trailer, "/Root "));
    long info = NumberAfter(file, trailer, "/Info ");
    int32_t catalogOffset = 0;
    if (xref.offsetOf(document->rootObject, catalogOffset) < 0) return -1;
    document->pagesObject = static_cast<int32_t>(NumberAfter(ObjectText(file, catalogOffset), 0, "/Pages "));
    int32_t rootOffset = 0;
    if (xref.offsetOf(document->pagesObject, rootOffset) < 0) return -1;

    document->pageCount = document->pageImageCount = document->imageCount = 0;
    for (int kid : KidsOf(ObjectText(file, rootOffset))) {
        int32_t pageOffset = 0;
        if (xref.offsetOf(kid, pageOffset) < 0) return -1;
        const int32_t k = ++document->pageCount;
        TagSetValues(document->pageList, k, ZAM_LONG, 1, &kid);
        if (AddNodeKid(document, document->pagesObject, kid, 0) < 0) return -1;
        if (StorePageRow(document, k, kid, document->pagesObject) < 0) return -1;
        std::string page = ObjectText(file, pageOffset);
        size_t name = page.find("/XObject<</Im");
        int32_t image = static_cast<int32_t>(NumberAfter(page, name + 13, " "));
        TagSetValues(document->pageImageList, ++document->pageImageCount, ZAM_LONG, 1, &image);
        TagSetValues(document->imageList, ++document->imageCount, ZAM_LONG, 1, &image);
        TagSetValues(document->imagePageList, document->imageCount, ZAM_LONG, 1, &kid);
    }

    int32_t infoOffset = 0;
    bool own = info > 0 && xref.offsetOf(static_cast<int32_t>(info), infoOffset) >= 0 &&
               ObjectText(file, infoOffset).find("/Producer (Corvale (ZAMPDF") != std::string::npos;
    document->foreignFile = !own;
    document->fileLength = IOSeek(document, 0, 2);
    IOSeek(document, 0, 0);
    IOSeek(document, document->xrefOffset, 0);
    return 0;
}

}  // namespace writertest
