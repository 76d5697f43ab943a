#include "pdf/PdfObjects.h"

#include <climits>
#include <memory>
#include <new>

#include "pdf/PdfFileBuffer.h"
#include "support/Assert.h"
#include "zampdf.h"

PdfObject::~PdfObject() = default;

PdfObject* PdfObject::clone() const {
    try {
        return new PdfObject();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int32_t PdfObject::getType() const { return PdfTypeObject; }
void PdfObject::setObjectNumber(int32_t number) { m_objectNumber = number; }
int32_t PdfObject::getObjectNumber() const { return m_objectNumber; }

PdfValue::~PdfValue() = default;

PdfObject* PdfValue::clone() const {
    try {
        return new PdfValue(m_text);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int32_t PdfValue::getType() const { return PdfTypeValue; }

PdfString::~PdfString() = default;

PdfObject* PdfString::clone() const {
    try {
        return new PdfString(m_text, m_hex);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int32_t PdfString::getType() const { return PdfTypeString; }

namespace {

bool IsHexWhitespace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f'; }

// Characters other than hexadecimal digits are not rejected: they count with their own code.
int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return static_cast<unsigned char>(c);
}

}  // namespace

std::string PdfString::getDecodedValue() const {
    if (!m_hex) return m_text;
    std::string decoded;
    size_t i = 0;
    const size_t n = m_text.size();
    while (true) {
        while (i < n && IsHexWhitespace(m_text[i])) ++i;
        if (i == n) break;
        int high = HexDigitValue(m_text[i++]);
        while (i < n && IsHexWhitespace(m_text[i])) ++i;
        int low = i < n ? HexDigitValue(m_text[i++]) : 0;
        decoded.push_back(static_cast<char>(static_cast<unsigned char>(high * 16 + low)));
    }
    return decoded;
}

PdfName::~PdfName() = default;

PdfObject* PdfName::clone() const {
    try {
        return new PdfName(m_text);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int32_t PdfName::getType() const { return PdfTypeName; }

PdfArray::~PdfArray() {
    for (PdfObject* element : m_elements) delete element;
}

PdfObject* PdfArray::clone() const {
    try {
        std::unique_ptr<PdfArray> copy(new PdfArray());
        copy->m_elements.reserve(m_elements.size());
        for (const PdfObject* element : m_elements) {
            PdfObject* elementCopy = element->clone();
            if (!elementCopy) return nullptr;
            copy->m_elements.push_back(elementCopy);
        }
        return copy.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int32_t PdfArray::getType() const { return PdfTypeArray; }

void PdfArray::add(PdfObject* object) {
    ZAM_ASSERT(object);
    try {
        m_elements.push_back(object);
    } catch (...) {
        delete object;
        throw;
    }
}

PdfObject* PdfArray::getAt(size_t index) const {
    ZAM_ASSERT(index < m_elements.size());
    return m_elements[index];
}

PdfDictionaryElement::PdfDictionaryElement(PdfObject* key, PdfObject* value) : m_key(key), m_value(value) {
    ZAM_ASSERT(m_key);
    ZAM_ASSERT(m_value);
}

PdfDictionaryElement::~PdfDictionaryElement() {
    delete m_key;
    delete m_value;
}

PdfDictionary::~PdfDictionary() {
    for (PdfDictionaryElement* element : m_elements) delete element;
}

bool PdfDictionary::cloneEntriesInto(PdfDictionary& target) const {
    try {
        target.m_elements.reserve(target.m_elements.size() + m_elements.size());
        for (const PdfDictionaryElement* element : m_elements) {
            std::unique_ptr<PdfObject> key(element->getKey()->clone());
            std::unique_ptr<PdfObject> value(element->getValue()->clone());
            if (!key || !value) return false;
            PdfDictionaryElement* copy = new PdfDictionaryElement(key.get(), value.get());
            key.release();
            value.release();
            target.m_elements.push_back(copy);
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

PdfObject* PdfDictionary::clone() const {
    try {
        std::unique_ptr<PdfDictionary> copy(new PdfDictionary());
        if (!cloneEntriesInto(*copy)) return nullptr;
        return copy.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int32_t PdfDictionary::getType() const { return PdfTypeDictionary; }

void PdfDictionary::add(PdfDictionaryElement* dictElement) {
    ZAM_ASSERT(dictElement);
    try {
        m_elements.push_back(dictElement);
    } catch (...) {
        delete dictElement;
        throw;
    }
}

PdfDictionaryElement* PdfDictionary::getAt(size_t index) const {
    ZAM_ASSERT(index < m_elements.size());
    return m_elements[index];
}

PdfObject* PdfDictionary::find(const std::string& key) const {
    for (const PdfDictionaryElement* element : m_elements) {
        const PdfName* name = dynamic_cast<const PdfName*>(element->getKey());
        if (name && name->getText() == key) return element->getValue();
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
    m_elements.insert(m_elements.end(), other.m_elements.begin(), other.m_elements.end());
    other.m_elements.clear();
}

PdfStream::~PdfStream() = default;

PdfObject* PdfStream::clone() const {
    try {
        std::unique_ptr<PdfStream> copy(new PdfStream());
        if (!cloneEntriesInto(*copy)) return nullptr;
        copy->m_data = m_data;
        copy->m_dataOffset = m_dataOffset;
        copy->m_length = m_length;
        return copy.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int32_t PdfStream::getType() const { return PdfTypeStream; }

int32_t PdfStream::loadData(PdfFile& file) {
    if (!m_data.empty()) return 0;
    int32_t length = 0;
    int32_t result = getInt("/Length", length);
    if (result != 0) return result;
    // A negative length names no bytes at all.
    if (length < 0) return ZAMPDF_ERR_FORMAT;
    try {
        PdfFileBuffer buffer(&file, m_dataOffset);
        std::string data;
        result = buffer.take(data, static_cast<uint32_t>(length));
        if (result == 0) m_data.swap(data);
        return result;
    } catch (const std::bad_alloc&) {
        return ZAMPDF_ERR_MEMORY;
    }
}

PdfReference::~PdfReference() = default;

PdfObject* PdfReference::clone() const {
    try {
        return new PdfReference(m_referencedNumber);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int32_t PdfReference::getType() const { return PdfTypeReference; }

PdfNullObject::~PdfNullObject() = default;

PdfObject* PdfNullObject::clone() const {
    try {
        return new PdfNullObject();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int32_t PdfNullObject::getType() const { return PdfTypeNull; }

int32_t getInt(const PdfObject* object, int32_t& out) {
    const PdfValue* value = dynamic_cast<const PdfValue*>(object);
    if (!value) return ZAMPDF_ERR_FORMAT;
    const std::string& text = value->getText();
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Digits beyond the 32-bit range saturate rather than wrap.
    int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > static_cast<int64_t>(INT32_MAX) + 1) magnitude = static_cast<int64_t>(INT32_MAX) + 1;
    }
    int64_t result = negative ? -magnitude : magnitude;
    if (result > INT32_MAX) result = INT32_MAX;
    out = static_cast<int32_t>(result);
    return 0;
}

int32_t getBool(const PdfObject* object, int32_t& out) {
    const PdfValue* value = dynamic_cast<const PdfValue*>(object);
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
    const PdfName* name = dynamic_cast<const PdfName*>(object);
    if (!name) return ZAMPDF_ERR_FORMAT;
    out = name->getText();
    return 0;
}
