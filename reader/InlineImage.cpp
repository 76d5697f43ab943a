#include "reader/InlineImage.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "pdf/PdfContentsParser.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfObjectAccess.h"
#include "pdf/PdfObjects.h"
#include "pdf/PdfObjectsParser.h"
#include "reader/ContentDecoder.h"
#include "reader/ContentMatrix.h"
#include "reader/ImageDescription.h"
#include "reader/Orientation.h"
#include "reader/PageImage.h"
#include "reader/PageReadState.h"
#include "support/Memory.h"
#include "zampdf.h"

namespace {

PdfDocument& PdfDoc(ZamPdfPage* page) { return *page->document->pdfDocument; }

int32_t ReadInlineImage(ZamPdfPage* page, int32_t objectNumber, ContentTransform& transform) {
    PdfObjectsParser parser(&PdfDoc(page));
    parser.setDepth(-1);
    PdfStream* content = As<PdfStream>(parser.resolve(objectNumber));
    if (!content) return ZAMPDF_ERR_FORMAT;
    PageReadState* state = ReadStateOf(page);
    PrepareContentCipher(page, &state->cipher, objectNumber);
    page->reading.contentInMemory = false;
    int32_t result = DecodeContent(page, *content, &state->cipher);
    if (result != 0) return result;
    // The image lies as the transformation in force at its BI, turned by /Rotate, like an XObject.
    ScanContentTransform(page->reading.contentData, page->reading.contentLength, transform);
    const double* m = transform.matrix;
    page->orientation = ApplyPageRotate(OrientationFromValues(m[0], m[1], m[2], m[3]), page->reading.rotate);
    page->reading.drawnWidth = std::hypot(m[0], m[1]);
    PdfContentsParser contents(&PdfDoc(page));
    std::unique_ptr<PdfStream> image(
        contents.findInlineImage(page->reading.contentData, static_cast<size_t>(page->reading.contentLength), content->getDataOffset()));
    if (!image) return ZAMPDF_ERR_FORMAT;
    ImageDescription record{};
    result = DescribeImage(page, *image, 0, record);
    if (result != 0) return result;
    CommitImageDescription(page, record);
    const int32_t length = static_cast<int32_t>(image->getData().size());
    if (page->reading.contentInMemory) {
        // Decoded or decrypted content: the image's bytes are those in memory; RunLength and the
        // text encodings are removed from them as from bytes in the file.
        auto* data = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(length) + 1, 0));
        if (!data) return ZAMPDF_ERR_MEMORY;
        if (length) std::memcpy(data, image->getData().data(), static_cast<size_t>(length));
        MemFree(page->reading.contentData);
        page->reading.contentData = data;
        page->reading.contentCursor = 0;
        page->reading.contentLength = length;
    }
    page->reading.imageLengths[0] = page->reading.dataEncoding == ENCODING_ASCII85 ? page->reading.imageLengths[0] : length;
    page->reading.encodedRemaining = page->reading.imageLengths[0];
    return 0;
}

}  // namespace

int32_t LocateInlineImage(ZamPdfPage* page) {
    if (page->reading.contentCount < 1) return ZAMPDF_ERR_FORMAT;
    int32_t result = ZAMPDF_ERR_FORMAT;
    ContentTransform transform;
    transform.inlineDraws = true;
    for (int32_t i = 0; i < page->reading.contentCount; ++i) {
        page->orientation = 1;
        result = ReadInlineImage(page, page->reading.contentList[i], transform);
        if (result == 0) break;
    }
    return result;
}
