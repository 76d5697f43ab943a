#include "pdf/PdfObjectStore.h"

#include "pdf/PdfObjects.h"
#include "support/Assert.h"

PdfObjectStore::~PdfObjectStore() { clear(); }

void PdfObjectStore::add(PdfObject* object) {
    ZAM_ASSERT(object);
    try {
        m_objects.push_back(object);
    } catch (...) {
        delete object;
        throw;
    }
}

void PdfObjectStore::clear() {
    for (PdfObject* object : m_objects) delete object;
    m_objects.clear();
}
