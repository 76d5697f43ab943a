// Helpers of the PDF parsing tests: a document over an in-memory file of numbered objects read
// through the counting host I/O table, a textual form of objects for comparisons, and the
// switch that makes the n-th allocation of the process throw std::bad_alloc, and a dictionary
// read from its text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "pdf/PdfDataBuffer.h"
#include "pdf/PdfObjects.h"
#include "pdf/PdfObjectsParser.h"
#include "pdf/PdfDocument.h"
#include "support/SmallBlocks.h"
#include "testkit/AllocationFailure.h"
#include "testkit/MemoryIO.h"
#include "testkit/PdfFileBuilder.h"

namespace pdftest {

using testkit::AllocationFailed;

// While a failure is armed the small blocks are bypassed, so that every object made reaches
// operator new, where the failure is made.
inline void FailAllocationAt(int64_t n) {
    SmallBlocksBypass(n > 0);
    testkit::FailAllocationAt(n);
}

// A PdfDocument whose file is built object by object; the cross-reference map points at each
// object's header.
class TestFile {
public:
    TestFile() : m_table(testio::Table()), m_document(new PdfDocument(&m_table)) { testio::Reset(); }

    // Appends "n 0 obj\n<text>\nendobj\n" and records its offset.
    void object(int32_t number, const std::string& text) {
        m_body.object(number, text);
        m_document->xref().entry(number) = static_cast<int32_t>(m_body.offsetOf(number));
    }
    // Appends raw bytes; returns their offset.
    int32_t raw(const std::string& bytes) {
        const int32_t offset = static_cast<int32_t>(m_body.bytes().size());
        m_body.raw(bytes);
        return offset;
    }
    // Writes the file and opens it; the counters start from zero.
    void open() {
        testio::SetContents("test.pdf", m_body.bytes());
        int32_t handle = m_table.Open("test.pdf", 0, 0, nullptr, 0);
        m_document->file().setHandle(handle);
        testio::Calls() = testio::Counters();
    }

    PdfDocument& document() { return *m_document; }
    PdfDocument* operator->() { return m_document.get(); }
    const std::string& body() const { return m_body.bytes(); }

private:
    IOFuncs m_table;
    std::unique_ptr<PdfDocument> m_document;
    pdffile::PdfFileBuilder m_body;
};

// A compact text of an object: values and names as they stand, (literal) and <hex> strings,
// [a b], <</K v>>, stream<<...>>, "n R" for references and "null#n" for null objects.
inline std::string Dump(const PdfObject* object) {
    if (!object) return "(none)";
    switch (object->getType()) {
    case kPdfTypeValue:
        return static_cast<const PdfValue*>(object)->getText();
    case kPdfTypeString: {
        auto string = static_cast<const PdfString*>(object);
        return string->isHex() ? "<" + string->getText() + ">" : "(" + string->getText() + ")";
    }
    case kPdfTypeName:
        return static_cast<const PdfName*>(object)->getText();
    case kPdfTypeArray: {
        auto array = static_cast<const PdfArray*>(object);
        std::string text = "[";
        for (size_t i = 0; i < array->getSize(); ++i) text += (i ? " " : "") + Dump(array->getAt(i));
        return text + "]";
    }
    case kPdfTypeDictionary:
    case kPdfTypeStream: {
        auto dictionary = static_cast<const PdfDictionary*>(object);
        std::string text = object->getType() == kPdfTypeStream ? "stream<<" : "<<";
        for (size_t i = 0; i < dictionary->getSize(); ++i) {
            text += (i ? " " : "") + Dump(dictionary->getAt(i)->getKey()) + " " +
                    Dump(dictionary->getAt(i)->getValue());
        }
        return text + ">>";
    }
    case kPdfTypeReference:
        return std::to_string(static_cast<const PdfReference*>(object)->getReferencedNumber()) + " R";
    case kPdfTypeNull:
        return "null#" + std::to_string(object->getObjectNumber());
    default:
        return "object";
    }
}

// The dictionary (or stream dictionary) written in text, read by the object parser with no
// references followed.
class Parsed {
public:
    explicit Parsed(const std::string& text) : m_text(text + " "), m_parser(nullptr) {
        m_parser.setDepth(0);
        m_parser.setBuffer(new PdfDataBuffer(m_text.data(), static_cast<uint32_t>(m_text.size()), 0));
        m_object = m_parser.parseObject();
    }
    const PdfDictionary& dictionary() const {
        const PdfDictionary* dictionary = AsDictionary(m_object);
        EXPECT_NE(dictionary, nullptr) << m_text;
        return *dictionary;
    }

private:
    std::string m_text;
    PdfObjectsParser m_parser;
    PdfObject* m_object;
};

}  // namespace pdftest
