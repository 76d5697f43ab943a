// The page object: /Contents, /MediaBox and /Rotate (inherited from the page tree where the page
// has none).
#include "reader/PageObject.h"

#include <cmath>

#include "pdf/PdfDocument.h"
#include "pdf/PdfNumbers.h"
#include "pdf/PdfObjectAccess.h"
#include "pdf/PdfObjects.h"
#include "pdf/PdfObjectsParser.h"
#include "reader/InheritedAttributes.h"
#include "support/Memory.h"
#include "zampdf.h"

namespace {

PdfDocument& PdfDoc(ZamPdfPage* page) { return *page->document->pdfDocument; }

// The object number an entry stands for: a reference's target, or a loaded object's own.
int32_t NumberOf(const PdfObject* value) {
    if (!value) return -1;
    if (const PdfReference* reference = As<PdfReference>(value)) return reference->getReferencedNumber();
    return value->getObjectNumber();
}

int32_t ReadPageContents(ZamPdfPage* page, const PdfDictionary& pageObject) {
    PdfObject* contents = pageObject.find("/Contents");
    if (!contents) return ZAMPDF_ERR_FORMAT;
    int32_t directNumber = NumberOf(contents);
    // A content stream's /Length may itself be a reference: the stream is loaded with them
    // resolved, or it cannot be read at all.
    PdfObjectsParser deep(&PdfDoc(page));
    deep.setDepth(-1);
    contents = ResolveOnce(deep, contents);
    if (contents->getType() == kPdfTypeStream) {
        page->reading.contentCount = 1;
        if (!ReplacePageList(page->reading.contentList, 2)) return ZAMPDF_ERR_MEMORY;
        page->reading.contentList[0] = directNumber;
        return 0;
    }
    const PdfArray* array = As<PdfArray>(contents);
    if (!array) return ZAMPDF_ERR_FORMAT;
    if (array->getSize() > static_cast<size_t>(INT32_MAX / 8)) return ZAMPDF_ERR_FORMAT;
    page->reading.contentCount = static_cast<int32_t>(array->getSize());
    if (!ReplacePageList(page->reading.contentList, page->reading.contentCount + 1)) return ZAMPDF_ERR_MEMORY;
    for (int32_t i = 0; i < page->reading.contentCount; ++i) {
        int32_t number = NumberOf(array->getAt(static_cast<size_t>(i)));
        if (number < 0) return ZAMPDF_ERR_FORMAT;
        page->reading.contentList[i] = number;
    }
    return 0;
}

// A corner of a box as written, fractions kept (an exponent too); false for anything else.
bool CornerValue(const PdfObject* object, double* value) {
    const PdfValue* number = As<PdfValue>(object);
    return number && number->getText().size() <= 30 && ReadNumber(number->getText(), *value, kLibraryNumberForm);
}

int32_t ReadPageMediaBox(ZamPdfPage* page, PdfObjectsParser& parser, const PdfDictionary& pageObject) {
    // The entry of the page or of its nearest ancestor that has it.
    const PdfArray* array = As<PdfArray>(ResolveOnce(parser, FindInherited(parser, pageObject, "/MediaBox")));
    if (array && array->getSize() == 4) {
        getInt(array->getAt(2), page->reading.pageWidth);
        const int32_t result = getInt(array->getAt(3), page->reading.pageHeight);
        // Boxes are rarely whole points (A4 is 595.28 x 841.89) and need not start at 0 0.
        double corners[4];
        bool numbers = true;
        for (size_t k = 0; k < 4 && numbers; ++k) numbers = CornerValue(array->getAt(k), &corners[k]);
        page->reading.boxWidth = numbers ? std::fabs(corners[2] - corners[0]) : page->reading.pageWidth;
        page->reading.boxHeight = numbers ? std::fabs(corners[3] - corners[1]) : page->reading.pageHeight;
        return result;
    }
    page->reading.pageWidth = page->document->mediaWidth;
    page->reading.pageHeight = page->document->mediaHeight;
    page->reading.boxWidth = page->reading.pageWidth;
    page->reading.boxHeight = page->reading.pageHeight;
    return 0;
}

void ReadPageRotate(ZamPdfPage* page, PdfObjectsParser& parser, const PdfDictionary& pageObject) {
    PdfObject* rotate = ResolveOnce(parser, FindInherited(parser, pageObject, "/Rotate"));
    if (rotate) getInt(rotate, page->reading.rotate);
}

}  // namespace

int32_t ReadPageObject(ZamPdfPage* page, int32_t objectNumber) {
    PdfObjectsParser parser(&PdfDoc(page));
    parser.setDepth(0);
    const PdfDictionary* pageObject = As<PdfDictionary>(parser.resolve(objectNumber));
    if (!pageObject) return ZAMPDF_ERR_FORMAT;
    int32_t result = ReadPageContents(page, *pageObject);
    if (result == 0) result = ReadPageMediaBox(page, parser, *pageObject);
    if (result == 0) ReadPageRotate(page, parser, *pageObject);
    return result;
}

int32_t* ReplacePageList(int32_t*& list, int32_t entries) {
    MemFree(list);
    list = static_cast<int32_t*>(MemAlloc(sizeof(int32_t) * static_cast<size_t>(entries < 1 ? 1 : entries), kMemZero));
    return list;
}
