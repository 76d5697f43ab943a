#include "reader/InheritedAttributes.h"

#include <vector>

#include "pdf/PdfObjects.h"
#include "pdf/PdfObjectsParser.h"
#include "reader/ObjectAccess.h"

PdfObject* FindInherited(PdfObjectsParser& parser, const PdfDictionary& page, const char* key) {
    const PdfDictionary* node = &page;
    std::vector<int32_t> visited;
    for (int32_t level = 0;; ++level) {
        if (PdfObject* value = node->find(key)) return value;
        if (level == kMaxInheritanceLevels) return nullptr;
        const PdfObject* parent = node->find("/Parent");
        if (!parent || parent->getType() != PdfTypeReference) return nullptr;
        const int32_t number = static_cast<const PdfReference*>(parent)->getReferencedNumber();
        for (int32_t seen : visited) {
            if (seen == number) return nullptr;
        }
        visited.push_back(number);
        const PdfObject* object = ResolveObject(parser, number);
        if (!object || object->getType() != PdfTypeDictionary) return nullptr;
        node = static_cast<const PdfDictionary*>(object);
    }
}
