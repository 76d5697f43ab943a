#include "writer/DocumentCreate.h"

#include "pdf/PdfDocument.h"
#include "handle/DocumentHandle.h"
#include "writer/ArchivalOutput.h"
#include "writer/OutputText.h"

namespace {

constexpr int32_t kFirstObjectNumber = 4;

}  // namespace

int32_t CreateNewDocument(ZamPdfDoc* document, const char* name, int32_t argument3, int32_t argument4) {
    const int32_t level = DocumentTagValue(document, ZAMPDF_TAG_PDFA, ZAMPDF_PDFA_NONE);
    if (level != ZAMPDF_PDFA_NONE && level != ZAMPDF_PDFA_1B && level != ZAMPDF_PDFA_2B) return ZAMPDF_ERR_RANGE;
    document->archival = ArchivalState{};
    document->archival.level = level;
    int32_t created = document->ioTable.Create(name, kPdfFormatValue, argument3, argument4, 0);
    if (created < 0) return created;
    document->ioHandle = created;
    document->pdfDocument->file().setHandle(created);
    document->position = 0;
    document->fileLength = 0;
    document->modified = true;
    document->created = true;
    document->pdfDocument->xref().entry(0) = 0;
    if (WriteText(document, HeaderOf(level)) < 0) return ZAMPDF_ERR_FORMAT;
    document->nextObjectNumber = kFirstObjectNumber;
    document->pageCount = 0;
    document->foreignFile = false;
    return 0;
}
