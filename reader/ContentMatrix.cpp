#include "reader/ContentMatrix.h"

#include <cmath>

#include "pdf/PdfDocument.h"
#include "pdf/PdfObjectAccess.h"
#include "pdf/PdfObjects.h"
#include "pdf/PdfObjectsParser.h"
#include "reader/ContentDecoder.h"
#include "support/Memory.h"
#include "zampdf.h"

namespace {

PdfDocument& PdfDoc(ZamPdfPage* page) { return *page->document->pdfDocument; }

int32_t ReadContentOrientation(ZamPdfPage* page, int32_t objectNumber, ContentTransform& transform) {
    PdfObjectsParser parser(&PdfDoc(page));
    parser.setDepth(-1);
    PdfStream* stream = As<PdfStream>(parser.resolve(objectNumber));
    if (!stream) return ZAMPDF_ERR_FORMAT;
    int32_t result = stream->loadData(PdfDoc(page).file());
    if (result != 0) return result;
    return ScanContentMatrix(page, *stream, objectNumber, transform);
}

}  // namespace

void PrepareContentCipher(ZamPdfPage* page, StreamCipher* cipher, int32_t objectNumber) {
    PrepareStreamCipher(cipher, PdfDoc(page), page->document, objectNumber, 0);
}

int32_t ScanContentMatrix(ZamPdfPage* page, PdfStream& stream, int32_t objectNumber, ContentTransform& transform) {
    // The operators are read from the content as decoded and decrypted: stored bytes of a
    // compressed or encrypted stream say nothing about them. For a plain stream the two agree.
    auto* cipher = static_cast<StreamCipher*>(MemAlloc(sizeof(StreamCipher), 0));
    if (!cipher) return ZAMPDF_ERR_MEMORY;
    PrepareContentCipher(page, cipher, objectNumber);
    int32_t decoded = DecodeContent(page, stream, cipher);
    MemFree(cipher);
    if (decoded == ZAMPDF_ERR_MEMORY) return decoded;
    // A content that cannot be decoded leaves the transformation as it was.
    if (decoded == 0) ScanContentTransform(page->reading.contentData, page->reading.contentLength, transform);
    return 0;
}

// The orientation is that of the transformation in force where the content first draws an
// XObject, over all its streams (one stream may set it and the next draw), turned by /Rotate:
// producers that flip the page's y axis first (mutool, cairo) or scale it (Ghostscript) draw an
// upright image with a first cm that alone would read as mirrored or as upright whatever follows.
// Every stream is still loaded and decoded, so that one that cannot be read fails the open.
int32_t OrientationPass(ZamPdfPage* page) {
    page->orientation = 1;
    ContentTransform transform;
    double* first = page->reading.firstContentMatrix;
    for (int k = 0; k < 4; ++k) first[k] = transform.matrix[k];
    for (int32_t i = 0; i < page->reading.contentCount; ++i) {
        int32_t result = ReadContentOrientation(page, page->reading.contentList[i], transform);
        if (result != 0) return result;
        if (i == 0) {
            for (int k = 0; k < 4; ++k) first[k] = transform.matrix[k];
        }
    }
    const double* m = transform.matrix;
    page->orientation = ApplyPageRotate(OrientationFromValues(m[0], m[1], m[2], m[3]), page->reading.rotate);
    page->reading.drawnWidth = std::hypot(m[0], m[1]);
    return 0;
}
