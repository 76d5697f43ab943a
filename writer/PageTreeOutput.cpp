// The page-tree objects a modified document writes again at its close: page-tree nodes from the
// page-node table, and page objects copied with a new /Parent.
#include "writer/PageTreeOutput.h"

#include <cstring>

#include "pdf/PdfDocument.h"
#include "support/IOLayer.h"
#include "support/Memory.h"
#include "writer/OutputBuffer.h"

int32_t WritePageNode(ZamPdfDoc* document, int32_t rowIndex) {
    if (rowIndex < 0 || rowIndex > document->pageNodeTable.lastIndex) return ZAMPDF_ERR_RANGE;
    const PageNodeRow& row = document->pageNodeTable.rows[rowIndex];
    document->pdfDocument->xref().entry(row.nodeObject) = document->position;
    OutputBuffer out(document);
    out.format("%d 0 obj\n<< /Type /Pages\n/Count %d\n/Kids [", row.nodeObject,
               rowIndex == 0 ? document->pageTable.count : row.kidsCount);
    for (int32_t i = 1; i <= row.kidsCount; ++i) out.format(" %d 0 R\n", row.kids[i]);
    out.text("]\n");
    out.text(">>\nendobj\n");
    return out.flush();
}

int32_t RewritePageParent(ZamPdfDoc* document, int32_t k) {
    if (k < 1 || k > document->pageTable.count) return ZAMPDF_ERR_RANGE;
    const PageTableRow& row = document->pageTable.rows[k];
    PdfXref& xref = document->pdfDocument->xref();
    int32_t end = document->position;
    if (end < 0) end = IOSeek(document, 0, 2);
    if (end < 0) return end;
    int32_t offset = 0;
    if (xref.offsetOf(row.pageObject, offset) < 0) return ZAMPDF_ERR_FORMAT;
    int32_t result = IOSeek(document, offset, 0);
    if (result < 0) return result;
    char* text = FileReadUntil(document, ">>");
    if (!text) return ZAMPDF_ERR_MEMORY;

    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    const int32_t length = static_cast<int32_t>(std::strlen(text));
    const uint8_t* close = FindBytes(bytes, length, ">>");
    const uint8_t* objectEnd = FindBytes(bytes, length, "endobj");
    if (!close || !objectEnd) {
        MemFree(text);
        return ZAMPDF_ERR_FORMAT;
    }
    const int32_t textLength = static_cast<int32_t>(objectEnd - bytes);
    // The copy: the text up to the old /Parent, the new /Parent, and the text from the next key
    // on. A page without /Parent gets it as the first entry of its dictionary; a /Parent that
    // is the last entry is followed by the end of the dictionary.
    static const char kKey[] = "/Parent";
    const int32_t keyLength = static_cast<int32_t>(sizeof(kKey) - 1);
    int32_t headLength = 0;
    int32_t tailStart = 0;
    const uint8_t* key = FindBytes(bytes, textLength, kKey);
    if (key) {
        headLength = static_cast<int32_t>(key - bytes);
        const uint8_t* afterKey = key + keyLength;
        const int32_t rest = textLength - (headLength + keyLength);
        const uint8_t* next = FindBytes(afterKey, rest, "/");
        if (!next) next = FindBytes(afterKey, rest, ">>");
        tailStart = next ? static_cast<int32_t>(next - bytes) : -1;
    } else {
        const uint8_t* open = FindBytes(bytes, textLength, "<<");
        headLength = open ? static_cast<int32_t>(open - bytes) + 2 : -1;
        tailStart = headLength;
    }
    if (headLength < 0 || tailStart < 0) {
        MemFree(text);
        return ZAMPDF_ERR_FORMAT;
    }

    result = IOSeek(document, end, 0);
    if (result >= 0) {
        // The copy goes out in one write.
        xref.entry(row.pageObject) = document->position;
        OutputBuffer out(document);
        out.bytes(text, headLength);
        out.format("/Parent %d 0 R \n", row.parentNode);
        out.bytes(text + tailStart, textLength - tailStart);
        out.text("endobj\n");
        result = out.flush();
    }
    MemFree(text);
    return result < 0 ? result : 0;
}
