// The in-memory PDF objects built by the parsers: numbers and keywords, strings, names, arrays,
// dictionaries, streams, references and a null placeholder. Values keep the text that stood in
// the file and are interpreted only on request; every container owns its children.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/SmallBlocks.h"

class PdfFile;

// The codes returned by PdfObject::getType.
enum PdfObjectType : int32_t {
    kPdfTypeObject = 0,
    kPdfTypeValue = 1,
    kPdfTypeString = 2,
    kPdfTypeName = 3,
    kPdfTypeArray = 4,
    kPdfTypeDictionary = 5,
    kPdfTypeStream = 6,
    kPdfTypeReference = 7,
    kPdfTypeNull = 8
};

class PdfObject {
public:
    PdfObject() = default;
    PdfObject(const PdfObject&) = delete;
    PdfObject& operator=(const PdfObject&) = delete;
    virtual ~PdfObject();

    // Parsing makes and drops objects by the thousand: they live in small blocks. The size given
    // back is the dynamic class's (the destructor is virtual).
    static void* operator new(size_t size) { return AllocateSmallBlock(size); }
    static void operator delete(void* block, size_t size) noexcept { FreeSmallBlock(block, size); }

    // A new object of the same class and content, object number -1; null when memory runs out.
    virtual std::unique_ptr<PdfObject> clone() const;
    virtual int32_t getType() const;
    virtual void setObjectNumber(int32_t number);
    virtual int32_t getObjectNumber() const;

private:
    // -1 unless the object was loaded by number.
    int32_t m_objectNumber = -1;
};

// A number or a bare keyword, as the token stood in the file.
class PdfValue : public PdfObject {
public:
    static constexpr int32_t kType = kPdfTypeValue;
    explicit PdfValue(std::string text = std::string()) : m_text(std::move(text)) {}
    ~PdfValue() override;
    std::unique_ptr<PdfObject> clone() const override;
    int32_t getType() const override;

    const std::string& getText() const { return m_text; }
    void setText(const std::string& text) { m_text = text; }

private:
    std::string m_text;
};

// The bytes between the string's delimiters exactly as stored: no escapes processed, the digits
// of a hexadecimal string not decoded.
class PdfString : public PdfObject {
public:
    static constexpr int32_t kType = kPdfTypeString;
    explicit PdfString(std::string text = std::string(), int32_t hex = 0)
        : m_text(std::move(text)), m_hex(hex) {}
    ~PdfString() override;
    std::unique_ptr<PdfObject> clone() const override;
    int32_t getType() const override;

    const std::string& getText() const { return m_text; }
    void setText(const std::string& text) { m_text = text; }
    int32_t isHex() const { return m_hex; }
    void setHex(int32_t hex) { m_hex = hex; }
    // The stored bytes for in-place decryption of encrypted documents.
    uint8_t* rawBytes() { return reinterpret_cast<uint8_t*>(&m_text[0]); }
    size_t rawLength() const { return m_text.size(); }

private:
    std::string m_text;
    int32_t m_hex;
};

// A name with its leading '/', '#' escapes not decoded.
class PdfName : public PdfObject {
public:
    static constexpr int32_t kType = kPdfTypeName;
    explicit PdfName(std::string text = std::string()) : m_text(std::move(text)) {}
    ~PdfName() override;
    std::unique_ptr<PdfObject> clone() const override;
    int32_t getType() const override;

    const std::string& getText() const { return m_text; }
    void setText(const std::string& text) { m_text = text; }

private:
    std::string m_text;
};

class PdfArray : public PdfObject {
public:
    static constexpr int32_t kType = kPdfTypeArray;
    PdfArray() = default;
    ~PdfArray() override;
    std::unique_ptr<PdfObject> clone() const override;
    int32_t getType() const override;

    // Takes ownership, also when growing the array fails.
    void add(std::unique_ptr<PdfObject> object);
    size_t getSize() const { return m_elements.size(); }
    // Callers test getSize first: an index out of range is a programming error.
    PdfObject* getAt(size_t index) const;

private:
    std::vector<std::unique_ptr<PdfObject>, SmallBlockAllocator<std::unique_ptr<PdfObject>>> m_elements;
};

// One entry of a dictionary; owns its key and its value. Not a PdfObject. Dictionaries hold
// their entries by value (one allocation fewer per entry), so an entry can move; its key and
// value stay where they are.
class PdfDictionaryElement {
public:
    PdfDictionaryElement(std::unique_ptr<PdfObject> key, std::unique_ptr<PdfObject> value);
    PdfDictionaryElement(const PdfDictionaryElement&) = delete;
    PdfDictionaryElement& operator=(const PdfDictionaryElement&) = delete;
    PdfDictionaryElement(PdfDictionaryElement&&) noexcept = default;
    PdfDictionaryElement& operator=(PdfDictionaryElement&&) noexcept = default;
    ~PdfDictionaryElement();

    PdfObject* getKey() const { return m_key.get(); }
    PdfObject* getValue() const { return m_value.get(); }

private:
    std::unique_ptr<PdfObject> m_key;
    std::unique_ptr<PdfObject> m_value;
};

// Entries in file order; duplicate keys are kept, lookups see the first.
class PdfDictionary : public PdfObject {
public:
    static constexpr int32_t kType = kPdfTypeDictionary;
    PdfDictionary() = default;
    ~PdfDictionary() override;
    std::unique_ptr<PdfObject> clone() const override;
    int32_t getType() const override;

    // Takes ownership, also when growing the dictionary fails.
    void add(std::unique_ptr<PdfDictionaryElement> dictElement);
    // The entry of this key and value.
    void add(std::unique_ptr<PdfObject> key, std::unique_ptr<PdfObject> value);
    size_t getSize() const { return m_elements.size(); }
    // Callers test getSize first: an index out of range is a programming error. The entry is
    // good until the dictionary changes.
    PdfDictionaryElement* getAt(size_t index) const;

    // The value of the first entry whose key text is exactly key ("/Length"), or null.
    // References are not followed.
    PdfObject* find(const std::string& key) const { return find(key.data(), key.size()); }
    // The same for a NUL-terminated key, without making a string of it.
    PdfObject* find(const char* key) const;
    PdfObject* find(const char* key, size_t length) const;
    int32_t getInt(const std::string& key, int32_t& out) const;
    int32_t getBool(const std::string& key, int32_t& out) const;
    int32_t getName(const std::string& key, std::string& out) const;

    // Moves every entry of other to the end of this dictionary; other is left empty.
    void takeEntries(PdfDictionary& other);

protected:
    // Appends clones of every entry of this dictionary to target; false when memory runs out.
    bool cloneEntriesInto(PdfDictionary& target) const;

private:
    std::vector<PdfDictionaryElement, SmallBlockAllocator<PdfDictionaryElement>> m_elements;
};

// A stream dictionary with where its data starts; the data is read on request by loadData.
class PdfStream : public PdfDictionary {
public:
    static constexpr int32_t kType = kPdfTypeStream;
    PdfStream() = default;
    ~PdfStream() override;
    std::unique_ptr<PdfObject> clone() const override;
    int32_t getType() const override;

    const std::string& getData() const { return m_data; }
    std::string& getData() { return m_data; }
    void setData(std::string data) { m_data = std::move(data); }
    // Reads /Length bytes at the data offset once; 0, or ZAMPDF_ERR_FORMAT without a direct /Length
    // or when the file holds fewer bytes.
    int32_t loadData(PdfFile& file);

    int32_t getDataOffset() const { return m_dataOffset; }
    void setDataOffset(int32_t offset) { m_dataOffset = offset; }
    int32_t getLength() const { return m_length; }
    void setLength(int32_t length) { m_length = length; }

private:
    std::string m_data;
    int32_t m_dataOffset = -1;
    int32_t m_length = 0;
};

class PdfReference : public PdfObject {
public:
    static constexpr int32_t kType = kPdfTypeReference;
    explicit PdfReference(int32_t referencedNumber = 0) : m_referencedNumber(referencedNumber) {}
    ~PdfReference() override;
    std::unique_ptr<PdfObject> clone() const override;
    int32_t getType() const override;

    int32_t getReferencedNumber() const { return m_referencedNumber; }
    void setReferencedNumber(int32_t number) { m_referencedNumber = number; }

private:
    int32_t m_referencedNumber;
};

// Stands for an object that could not be found or read; carries the number that was asked for.
class PdfNullObject : public PdfObject {
public:
    static constexpr int32_t kType = kPdfTypeNull;
    explicit PdfNullObject(int32_t objectNumber = -1) { setObjectNumber(objectNumber); }
    ~PdfNullObject() override;
    std::unique_ptr<PdfObject> clone() const override;
    int32_t getType() const override;
};

// The object as class T when its type code is T's own, else null (also for a null object). A
// stream is not a PdfDictionary here, a PdfEncrypt is (its type code is the dictionary's): where
// a stream's dictionary serves as well, AsDictionary says so.
template <typename T>
T* As(PdfObject* object) {
    return object && object->getType() == T::kType ? static_cast<T*>(object) : nullptr;
}
template <typename T>
const T* As(const PdfObject* object) {
    return object && object->getType() == T::kType ? static_cast<const T*>(object) : nullptr;
}

// The object as a dictionary when it is one or a stream, else null.
PdfDictionary* AsDictionary(PdfObject* object);
const PdfDictionary* AsDictionary(const PdfObject* object);

// Typed reads of any object (null allowed): 0, or ZAMPDF_ERR_FORMAT for a null object or another
// class, the output then untouched.
// The leading decimal integer of a PdfValue's text: "12.7" gives 12, text without digits 0.
int32_t getInt(const PdfObject* object, int32_t& out);
// 1 for a PdfValue "true", 0 for "false"; any other text is ZAMPDF_ERR_FORMAT.
int32_t getBool(const PdfObject* object, int32_t& out);
// The text of a PdfName, with its '/'.
int32_t getName(const PdfObject* object, std::string& out);
