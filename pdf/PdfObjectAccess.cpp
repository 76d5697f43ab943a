#include "pdf/PdfObjectAccess.h"

#include <unordered_set>

#include "pdf/PdfObjects.h"
#include "pdf/PdfObjectsParser.h"
#include "pdf/PdfDocument.h"
#include "zampdf.h"

PdfObject* ResolveObject(PdfObjectsParser& parser, int32_t objectNumber) {
    int32_t offset = 0;
    const PdfXref& xref = parser.pdfDoc().xref();
    // An object of an object stream has no offset of its own.
    if (xref.isCompressed(objectNumber)) return parser.resolve(objectNumber);
    // Offset 0 is where the header stands: a free entry, never an object.
    if (xref.offsetOf(objectNumber, offset) != 0 || offset <= 0) return nullptr;
    return parser.resolve(objectNumber);
}

int32_t FollowReferences(PdfObjectsParser& parser, PdfObject*& object) {
    if (!As<PdfReference>(object)) return 0;
    std::unordered_set<int32_t> seen;
    while (const PdfReference* reference = As<PdfReference>(object)) {
        const int32_t number = reference->getReferencedNumber();
        if (!seen.insert(number).second) return ZAMPDF_ERR_FORMAT;
        object = ResolveObject(parser, number);
    }
    return 0;
}

int32_t FindFollowingReferences(PdfObjectsParser& parser, const PdfDictionary& dictionary, const char* key,
                                PdfObject*& value) {
    value = dictionary.find(key);
    return FollowReferences(parser, value);
}

PdfObject* ResolveOnce(PdfObjectsParser& parser, PdfObject* object) {
    const PdfReference* reference = As<PdfReference>(object);
    return reference ? parser.resolve(reference->getReferencedNumber()) : object;
}
