#include "reader/ObjectAccess.h"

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
    if (!object || object->getType() != PdfTypeReference) return 0;
    std::unordered_set<int32_t> seen;
    while (object && object->getType() == PdfTypeReference) {
        const int32_t number = static_cast<PdfReference*>(object)->getReferencedNumber();
        if (!seen.insert(number).second) return ZAMPDF_ERR_FORMAT;
        object = ResolveObject(parser, number);
    }
    return 0;
}

int32_t LookUp(PdfObjectsParser& parser, const PdfDictionary& dictionary, const char* key, PdfObject*& value) {
    value = dictionary.find(key);
    return FollowReferences(parser, value);
}

PdfDictionary* AsDictionary(PdfObject* object) {
    if (!object) return nullptr;
    const int32_t type = object->getType();
    return type == PdfTypeDictionary || type == PdfTypeStream ? static_cast<PdfDictionary*>(object) : nullptr;
}
