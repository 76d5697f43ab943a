// The owner of the top-level objects an object parser hands out. Only an ownership list: no
// index by number and no cache, so loading an object by number always parses it again.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

class PdfObject;

class PdfObjectStore {
public:
    PdfObjectStore() = default;
    PdfObjectStore(const PdfObjectStore&) = delete;
    PdfObjectStore& operator=(const PdfObjectStore&) = delete;
    ~PdfObjectStore();

    // Takes ownership, also when growing the store fails; returns the object.
    PdfObject* add(std::unique_ptr<PdfObject> object);
    // Makes room for one more object, so that the next add cannot fail.
    void reserveOne() {
        if (m_objects.size() == m_objects.capacity()) m_objects.reserve(m_objects.size() * 2 + 16);
    }
    // Destroys every object in the order added; the store can be used again.
    void clear();
    size_t size() const { return m_objects.size(); }

private:
    std::vector<std::unique_ptr<PdfObject>> m_objects;
};
