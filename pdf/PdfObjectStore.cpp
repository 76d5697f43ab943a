#include "pdf/PdfObjectStore.h"

#include "pdf/PdfObjects.h"
#include "support/Assert.h"

PdfObjectStore::~PdfObjectStore() { clear(); }

PdfObject* PdfObjectStore::add(std::unique_ptr<PdfObject> object) {
    ZAM_ASSERT(object);
    PdfObject* added = object.get();
    // A growth that fails leaves the object with the argument, which releases it.
    m_objects.push_back(std::move(object));
    return added;
}

void PdfObjectStore::clear() {
    // In the order added: an object is never released before one added after it.
    for (auto& object : m_objects) object.reset();
    m_objects.clear();
}
