// The document object of a handle: the file, the information strings, the cross-reference map
// and the security state. Shared by the reader and the writer.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "pdf/PdfEncrypt.h"
#include "pdf/PdfUnit.h"

struct IOFuncs;

// The byte source of the document: reads and seeks go straight to the handle's I/O table and do
// not touch the handle's tracked position.
class PdfFile : public PdfUnit {
public:
    explicit PdfFile(IOFuncs* ioFunctions);
    ~PdfFile() override;

    virtual int32_t read(void* buffer, int32_t count);
    // Never called by the driver: the file is only read through this unit.
    virtual int32_t write(const void* buffer, int32_t count);
    virtual int32_t seek(int32_t offset, int32_t origin);

    int32_t setHandle(int32_t handle);
    int32_t handle() const { return m_handle; }
    IOFuncs* ioFunctions() const { return m_ioFunctions; }

private:
    IOFuncs* m_ioFunctions;
    int32_t m_handle = -1;
};

// Object number to byte offset of the object's header; a free entry read from a file has offset 0.
class PdfXref : public PdfUnit {
public:
    ~PdfXref() override;

    bool contains(int32_t objectNumber) const;
    int32_t offsetOf(int32_t objectNumber, int32_t& offset) const;
    int32_t& entry(int32_t objectNumber);
    size_t size() const { return m_offsets.size(); }

    using Map = std::map<int32_t, int32_t>;
    const Map& entries() const { return m_offsets; }
    void clear() { m_offsets.clear(); }

private:
    Map m_offsets;
};

class PdfInfo : public PdfUnit {
public:
    ~PdfInfo() override;

    const std::string& title() const { return m_title; }
    const std::string& author() const { return m_author; }
    const std::string& subject() const { return m_subject; }
    const std::string& creator() const { return m_creator; }
    const std::string& producer() const { return m_producer; }
    const std::string& keywords() const { return m_keywords; }
    void setTitle(const std::string& text) { m_title = text; }
    void setAuthor(const std::string& text) { m_author = text; }
    void setSubject(const std::string& text) { m_subject = text; }
    void setCreator(const std::string& text) { m_creator = text; }
    void setProducer(const std::string& text) { m_producer = text; }
    void setKeywords(const std::string& text) { m_keywords = text; }

private:
    std::string m_title;
    std::string m_author;
    std::string m_subject;
    std::string m_creator;
    std::string m_producer;
    std::string m_keywords;
};

class PdfDocument {
public:
    explicit PdfDocument(IOFuncs* ioFunctions);
    ~PdfDocument() = default;
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    PdfFile& file() { return m_file; }
    PdfInfo& info() { return m_info; }
    PdfXref& xref() { return m_xref; }
    PdfEncrypt& encrypt() { return m_encrypt; }

private:
    // Constructed in this order and destroyed in reverse.
    PdfFile m_file;
    PdfInfo m_info;
    PdfXref m_xref;
    PdfEncrypt m_encrypt;
};
