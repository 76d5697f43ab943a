/*
 * Gets the cipher for one content stream from its document's encryption and object number.
 */
#include "reader/ContentCipher.h"

#include "pdf/PdfDocument.h"
#include "reader/security/ObjectKeys.h"

ObjectCipher ContentCipher(ZamPdfPage* page, int32_t objectNumber) {
    return CipherOf(page->document->pdfDocument->encrypt(), objectNumber, CipherTarget::kStream);
}
