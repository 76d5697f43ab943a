#include "reader/InheritedAttributes.h"

#include <map>
#include <memory>
#include <vector>

#include "pdf/PdfDocument.h"
#include "pdf/PdfObjects.h"
#include "pdf/PdfObjectsParser.h"
#include "pdf/PdfObjectAccess.h"

namespace {

const char* const kInheritable[] = {"/Resources", "/MediaBox", "/CropBox", "/Rotate"};

}  // namespace

PdfObject* FindInherited(PdfObjectsParser& parser, const PdfDictionary& page, const char* key) {
    if (PdfObject* value = page.find(key)) return value;
    std::map<int32_t, PdfNodeAttributes>& cache = parser.pdfDoc().nodeAttributes();
    const PdfReference* parent = As<PdfReference>(page.find("/Parent"));
    if (!parent) return nullptr;
    int32_t number = parent->getReferencedNumber();
    std::vector<int32_t> visited;
    for (int32_t level = 0; level < kMaxInheritanceLevels; ++level) {
        for (int32_t seen : visited) {
            if (seen == number) return nullptr;
        }
        visited.push_back(number);
        auto it = cache.find(number);
        if (it == cache.end()) {
            PdfNodeAttributes attributes;
            if (const PdfDictionary* node = As<PdfDictionary>(ResolveObject(parser, number))) {
                if (const PdfReference* up = As<PdfReference>(node->find("/Parent"))) {
                    attributes.parent = up->getReferencedNumber();
                }
                for (const char* name : kInheritable) {
                    const PdfObject* value = node->find(name);
                    std::unique_ptr<PdfObject> copy = value ? value->clone() : nullptr;
                    if (copy) attributes.values[name] = std::move(copy);
                }
            }
            it = cache.emplace(number, std::move(attributes)).first;
        }
        auto value = it->second.values.find(key);
        if (value != it->second.values.end()) return value->second.get();
        number = it->second.parent;
        if (number < 0) return nullptr;
    }
    return nullptr;
}
