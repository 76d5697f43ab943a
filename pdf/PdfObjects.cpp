#include "pdf/PdfObjects.h"

#include <cstring>
#include <memory>
#include <new>

#include "pdf/PdfNumbers.h"
#include "pdf/PdfStreamPipeline.h"
#include "support/Assert.h"
#include "support/Memory.h"
#include "zampdf.h"

PdfObject::~PdfObject() = default;

std::unique_ptr<PdfObject> PdfObject::clone() const {
    try {
        return std::make_unique<PdfObject>();
    } catch (const std::bad_alloc&) {
        MemNoteExhausted();
        return nullptr;
    }
}

int32_t PdfObject::getType() const { return kPdfTypeObject; }
void PdfObject::setObjectNumber(int32_t number) { m_objectNumber = number; }
int32_t PdfObject::getObjectNumber() const { return m_objectNumber; }

PdfValue::~PdfValue() = default;

std::unique_ptr<PdfObject> PdfValue::clone() const {
    try {
        return std::make_unique<PdfValue>(m_text);
    } catch (const std::bad_alloc&) {
        MemNoteExhausted();
        return nullptr;
    }
}

int32_t PdfValue::getType() const { return kPdfTypeValue; }

PdfString::~PdfString() = default;

std::unique_ptr<PdfObject> PdfString::clone() const {
    try {
        return std::make_unique<PdfString>(m_text, m_hex);
    } catch (const std::bad_alloc&) {
        MemNoteExhausted();
        return nullptr;
    }
}

int32_t PdfString::getType() const { return kPdfTypeString; }

PdfName::~PdfName() = default;

std::unique_ptr<PdfObject> PdfName::clone() const {
    try {
        return std::make_unique<PdfName>(m_text);
    } catch (const std::bad_alloc&) {
        MemNoteExhausted();
        return nullptr;
    }
}

int32_t PdfName::getType() const { return kPdfTypeName; }

PdfArray::~PdfArray() = default;

std::unique_ptr<PdfObject> PdfArray::clone() const {
    try {
        auto copy = std::make_unique<PdfArray>();
        copy->m_elements.reserve(m_elements.size());
        for (const auto& element : m_elements) {
            std::unique_ptr<PdfObject> elementCopy = element->clone();
            if (!elementCopy) return nullptr;
            copy->m_elements.push_back(std::move(elementCopy));
        }
        return copy;
    } catch (const std::bad_alloc&) {
        MemNoteExhausted();
        return nullptr;
    }
}

int32_t PdfArray::getType() const { return kPdfTypeArray; }

void PdfArray::add(std::unique_ptr<PdfObject> object) {
    ZAM_ASSERT(object);
    // A growth that fails leaves the object with the argument, which releases it. Most arrays
    // are short (boxes, matrices): room for four at once spares the first regrowths.
    if (m_elements.empty()) m_elements.reserve(4);
    m_elements.push_back(std::move(object));
}

PdfObject* PdfArray::getAt(size_t index) const {
    ZAM_ASSERT(index < m_elements.size());
    return m_elements[index].get();
}

PdfDictionaryElement::PdfDictionaryElement(std::unique_ptr<PdfObject> key, std::unique_ptr<PdfObject> value)
    : m_key(std::move(key)), m_value(std::move(value)) {
    ZAM_ASSERT(m_key);
    ZAM_ASSERT(m_value);
}

PdfDictionaryElement::~PdfDictionaryElement() = default;

PdfDictionary::~PdfDictionary() = default;

bool PdfDictionary::cloneEntriesInto(PdfDictionary& target) const {
    try {
        target.m_elements.reserve(target.m_elements.size() + m_elements.size());
        for (const auto& element : m_elements) {
            std::unique_ptr<PdfObject> key = element.getKey()->clone();
            std::unique_ptr<PdfObject> value = element.getValue()->clone();
            if (!key || !value) return false;
            target.m_elements.emplace_back(std::move(key), std::move(value));
        }
        return true;
    } catch (const std::bad_alloc&) {
        MemNoteExhausted();
        return false;
    }
}

std::unique_ptr<PdfObject> PdfDictionary::clone() const {
    try {
        auto copy = std::make_unique<PdfDictionary>();
        if (!cloneEntriesInto(*copy)) return nullptr;
        return copy;
    } catch (const std::bad_alloc&) {
        MemNoteExhausted();
        return nullptr;
    }
}

int32_t PdfDictionary::getType() const { return kPdfTypeDictionary; }

void PdfDictionary::add(std::unique_ptr<PdfDictionaryElement> dictElement) {
    ZAM_ASSERT(dictElement);
    // A growth that fails leaves the entry with the argument, which releases it: the entry moves
    // only into room already made. Room for eight at once spares the regrowths of the usual
    // small dictionary.
    if (m_elements.empty()) m_elements.reserve(8);
    m_elements.push_back(std::move(*dictElement));
}

void PdfDictionary::add(std::unique_ptr<PdfObject> key, std::unique_ptr<PdfObject> value) {
    if (m_elements.empty()) m_elements.reserve(8);
    // Key and value leave the arguments only once the room is there.
    m_elements.emplace_back(std::move(key), std::move(value));
}

PdfDictionaryElement* PdfDictionary::getAt(size_t index) const {
    ZAM_ASSERT(index < m_elements.size());
    return const_cast<PdfDictionaryElement*>(&m_elements[index]);
}

PdfObject* PdfDictionary::find(const char* key) const { return find(key, std::strlen(key)); }

PdfObject* PdfDictionary::find(const char* key, size_t length) const {
    for (const auto& element : m_elements) {
        const PdfName* name = As<PdfName>(element.getKey());
        if (!name) continue;
        const std::string& text = name->getText();
        if (text.size() == length && std::memcmp(text.data(), key, length) == 0) return element.getValue();
    }
    return nullptr;
}

int32_t PdfDictionary::getInt(const std::string& key, int32_t& out) const { return ::getInt(find(key), out); }

int32_t PdfDictionary::getBool(const std::string& key, int32_t& out) const { return ::getBool(find(key), out); }

int32_t PdfDictionary::getName(const std::string& key, std::string& out) const {
    return ::getName(find(key), out);
}

void PdfDictionary::takeEntries(PdfDictionary& other) {
    if (m_elements.empty()) {
        m_elements.swap(other.m_elements);
        return;
    }
    m_elements.insert(m_elements.end(), std::make_move_iterator(other.m_elements.begin()),
                      std::make_move_iterator(other.m_elements.end()));
    other.m_elements.clear();
}

PdfStream::~PdfStream() = default;

std::unique_ptr<PdfObject> PdfStream::clone() const {
    try {
        auto copy = std::make_unique<PdfStream>();
        if (!cloneEntriesInto(*copy)) return nullptr;
        copy->m_data = m_data;
        copy->m_dataOffset = m_dataOffset;
        copy->m_length = m_length;
        return copy;
    } catch (const std::bad_alloc&) {
        MemNoteExhausted();
        return nullptr;
    }
}

int32_t PdfStream::getType() const { return kPdfTypeStream; }

int32_t PdfStream::loadData(PdfFile& file) {
    if (!m_data.empty()) return 0;
    int32_t length = 0;
    int32_t result = getInt("/Length", length);
    if (result != 0) return result;
    // A negative length names no bytes at all.
    if (length < 0) return ZAMPDF_ERR_FORMAT;
    try {
        // The stored bytes as they are: no cipher, no filter.
        PdfStreamPipeline pipeline;
        pipeline.openFile(PdfFileReader(file), m_dataOffset, length, ObjectCipher());
        // Read as the file gives it, so that a /Length far beyond the file's end fails there
        // instead of asking for its memory first.
        std::string data;
        result = pipeline.readAll(data, static_cast<size_t>(length));
        if (result == 0) m_data.swap(data);
        return result;
    } catch (const std::bad_alloc&) {
        MemNoteExhausted();
        return ZAMPDF_ERR_MEMORY;
    }
}

PdfReference::~PdfReference() = default;

std::unique_ptr<PdfObject> PdfReference::clone() const {
    try {
        return std::make_unique<PdfReference>(m_referencedNumber);
    } catch (const std::bad_alloc&) {
        MemNoteExhausted();
        return nullptr;
    }
}

int32_t PdfReference::getType() const { return kPdfTypeReference; }

PdfNullObject::~PdfNullObject() = default;

std::unique_ptr<PdfObject> PdfNullObject::clone() const {
    try {
        return std::make_unique<PdfNullObject>();
    } catch (const std::bad_alloc&) {
        MemNoteExhausted();
        return nullptr;
    }
}

int32_t PdfNullObject::getType() const { return kPdfTypeNull; }

PdfDictionary* AsDictionary(PdfObject* object) {
    if (!object) return nullptr;
    const int32_t type = object->getType();
    return type == kPdfTypeDictionary || type == kPdfTypeStream ? static_cast<PdfDictionary*>(object) : nullptr;
}

const PdfDictionary* AsDictionary(const PdfObject* object) { return AsDictionary(const_cast<PdfObject*>(object)); }

// The classes are told by getType: no class derives from a value, string, name or array.
int32_t getInt(const PdfObject* object, int32_t& out) {
    const PdfValue* value = As<PdfValue>(object);
    if (!value) return ZAMPDF_ERR_FORMAT;
    out = LeadingInteger(value->getText());
    return 0;
}

int32_t getBool(const PdfObject* object, int32_t& out) {
    const PdfValue* value = As<PdfValue>(object);
    if (!value) return ZAMPDF_ERR_FORMAT;
    if (value->getText() == "true") {
        out = 1;
        return 0;
    }
    if (value->getText() == "false") {
        out = 0;
        return 0;
    }
    return ZAMPDF_ERR_FORMAT;
}

int32_t getName(const PdfObject* object, std::string& out) {
    const PdfName* name = As<PdfName>(object);
    if (!name) return ZAMPDF_ERR_FORMAT;
    out = name->getText();
    return 0;
}
