#include "writer/DocumentCreate.h"

#include "pdf/PdfDocument.h"
#include "writer/OutputText.h"

namespace {

constexpr int32_t kFirstObjectNumber = 4;

const char kHeader[] = "%PDF-1.1\n";

}  // namespace

int32_t CreateNewDocument(ZamPdfDoc* document, const char* name, int32_t argument3, int32_t argument4) {
    int32_t created = document->ioTable.Create(name, kPdfFormatValue, argument3, argument4, 0);
    if (created < 0) return created;
    document->ioHandle = created;
    document->pdfDocument->file().setHandle(created);
    document->position = 0;
    document->fileLength = 0;
    document->modified = true;
    document->created = true;
    document->pdfDocument->xref().entry(0) = 0;
    if (WriteText(document, kHeader) < 0) return ZAMPDF_ERR_FORMAT;
    document->nextObjectNumber = kFirstObjectNumber;
    document->pageCount = 0;
    document->foreignFile = false;
    return 0;
}
