/*
 * Prepares a content stream's cipher with its page's document and object number.
 */
#include "reader/ContentMatrix.h"

#include "pdf/PdfDocument.h"

void PrepareContentCipher(ZamPdfPage* page, StreamCipher* cipher, int32_t objectNumber) {
    PrepareStreamCipher(cipher, *page->document->pdfDocument, page->document, objectNumber, 0);
}
