// The PDF object classes: type codes, typed access, clones, typed getters, dictionary lookup,
// stored string texts, stream data loading, the ownership invariants.
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "pdf/PdfObjects.h"
#include "pdf/PdfStringValue.h"
#include "tests/pdf/PdfTestSupport.h"
#include "zampdf.h"

namespace {

using pdftest::Dump;

// An entry that takes ownership of value.
std::unique_ptr<PdfDictionaryElement> Entry(const std::string& key, PdfObject* value) {
    return std::make_unique<PdfDictionaryElement>(std::make_unique<PdfName>(key), std::unique_ptr<PdfObject>(value));
}

TEST(PdfObjects, TypeCodesOfEveryClass) {
    std::unique_ptr<PdfObject> objects[] = {
        std::make_unique<PdfObject>(),     std::make_unique<PdfValue>("1"),      std::make_unique<PdfString>("s"),
        std::make_unique<PdfName>("/N"),   std::make_unique<PdfArray>(),         std::make_unique<PdfDictionary>(),
        std::make_unique<PdfStream>(),     std::make_unique<PdfReference>(3),    std::make_unique<PdfNullObject>(4)};
    for (int32_t code = 0; code <= 8; ++code) {
        EXPECT_EQ(objects[code]->getType(), code);
        EXPECT_EQ(objects[code]->getObjectNumber(), code == 8 ? 4 : -1);
        // A clone keeps the class, never the object number.
        objects[code]->setObjectNumber(77);
        std::unique_ptr<PdfObject> copy(objects[code]->clone());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->getType(), code);
        EXPECT_EQ(copy->getObjectNumber(), -1);
    }
}

TEST(PdfObjects, ClonesAreDeepAndIndependent) {
    PdfDictionary dictionary;
    dictionary.add(Entry("/Id", new PdfString("48656C6C6F", 1)));
    auto array = new PdfArray();
    array->add(std::make_unique<PdfValue>("1"));
    array->add(std::make_unique<PdfReference>(12));
    dictionary.add(Entry("/Kids", array));
    std::unique_ptr<PdfObject> copy(dictionary.clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Dump(copy.get()), "<</Id <48656C6C6F> /Kids [1 12 R]>>");
    // The copy's string is still hexadecimal, and changing the original leaves it alone.
    auto copied = static_cast<PdfDictionary*>(copy.get());
    EXPECT_EQ(StringBytes(*static_cast<PdfString*>(copied->find("/Id"))), "Hello");
    static_cast<PdfValue*>(array->getAt(0))->setText("2");
    EXPECT_EQ(Dump(copied->find("/Kids")), "[1 12 R]");

    PdfStream stream;
    stream.add(Entry("/Length", new PdfValue("3")));
    stream.setData("abc");
    stream.setDataOffset(40);
    stream.setLength(3);
    std::unique_ptr<PdfObject> streamCopy(stream.clone());
    auto copiedStream = static_cast<PdfStream*>(streamCopy.get());
    EXPECT_EQ(Dump(copiedStream), "stream<</Length 3>>");
    EXPECT_EQ(copiedStream->getData(), "abc");
    EXPECT_EQ(copiedStream->getDataOffset(), 40);
    EXPECT_EQ(copiedStream->getLength(), 3);
}

TEST(PdfObjects, CloneOfAContainerRunsOutOfMemoryCleanly) {
    PdfArray array;
    for (int i = 0; i < 4; ++i) array.add(std::make_unique<PdfString>("x"));
    bool sawNull = false, sawCopy = false;
    for (int64_t n = 1; n < 40 && !sawCopy; ++n) {
        pdftest::FailAllocationAt(n);
        std::unique_ptr<PdfObject> copy(array.clone());
        bool failed = pdftest::AllocationFailed();
        pdftest::FailAllocationAt(0);
        if (failed) {
            EXPECT_EQ(copy, nullptr) << n;
            sawNull = true;
        } else {
            EXPECT_EQ(Dump(copy.get()), "[(x) (x) (x) (x)]");
            sawCopy = true;
        }
    }
    EXPECT_TRUE(sawNull);
    EXPECT_TRUE(sawCopy);
}

TEST(PdfObjects, GetIntTakesTheLeadingDecimalInteger) {
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {{"612", 612},   {"12.7", 12},          {"3.9", 3},          {"-3", -3},
                 {"+7", 7},      {"R", 0},              {"-", 0},            {"007x", 7},
                 {" \t42", 42},  {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN}, {"-2147483648", INT32_MIN}};
    for (const Case& c : cases) {
        PdfValue value(c.text);
        int32_t out = 1234;
        EXPECT_EQ(getInt(&value, out), 0) << c.text;
        EXPECT_EQ(out, c.value) << c.text;
    }
    // Only values convert: an unresolved reference, a name or nothing leave out untouched.
    PdfReference reference(5);
    PdfName name("/5");
    int32_t out = 1234;
    EXPECT_EQ(getInt(&reference, out), ZAMPDF_ERR_FORMAT);
    EXPECT_EQ(getInt(&name, out), ZAMPDF_ERR_FORMAT);
    EXPECT_EQ(getInt(nullptr, out), ZAMPDF_ERR_FORMAT);
    EXPECT_EQ(out, 1234);
}

TEST(PdfObjects, GetBoolAndGetName) {
    PdfValue yes("true"), no("false"), other("True");
    PdfName name("/DeviceGray");
    int32_t flag = 7;
    EXPECT_EQ(getBool(&yes, flag), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(getBool(&no, flag), 0);
    EXPECT_EQ(flag, 0);
    flag = 7;
    EXPECT_EQ(getBool(&other, flag), ZAMPDF_ERR_FORMAT);
    EXPECT_EQ(getBool(&name, flag), ZAMPDF_ERR_FORMAT);
    EXPECT_EQ(flag, 7);

    std::string text = "unchanged";
    EXPECT_EQ(getName(&yes, text), ZAMPDF_ERR_FORMAT);
    EXPECT_EQ(getName(nullptr, text), ZAMPDF_ERR_FORMAT);
    EXPECT_EQ(text, "unchanged");
    EXPECT_EQ(getName(&name, text), 0);
    EXPECT_EQ(text, "/DeviceGray");
}

TEST(PdfObjects, DictionaryLookupSeesTheFirstOfDuplicateKeysExactly) {
    PdfDictionary dictionary;
    dictionary.add(Entry("/Type", new PdfName("/XObject")));
    dictionary.add(Entry("/Type", new PdfName("/Page")));
    dictionary.add(Entry("/Length", new PdfReference(9)));
    dictionary.add(Entry("/Interpolate", new PdfValue("true")));
    EXPECT_EQ(dictionary.getSize(), 4u);
    EXPECT_EQ(Dump(dictionary.find("/Type")), "/XObject");
    EXPECT_EQ(dictionary.find("/type"), nullptr);
    EXPECT_EQ(dictionary.find("Type"), nullptr);
    // A reference is returned as such, so an indirect /Length is not a number.
    EXPECT_EQ(Dump(dictionary.find("/Length")), "9 R");
    int32_t number = -5;
    EXPECT_EQ(dictionary.getInt("/Length", number), ZAMPDF_ERR_FORMAT);
    EXPECT_EQ(dictionary.getInt("/Missing", number), ZAMPDF_ERR_FORMAT);
    EXPECT_EQ(number, -5);
    int32_t flag = 0;
    EXPECT_EQ(dictionary.getBool("/Interpolate", flag), 0);
    EXPECT_EQ(flag, 1);
    std::string name;
    EXPECT_EQ(dictionary.getName("/Type", name), 0);
    EXPECT_EQ(name, "/XObject");
    EXPECT_EQ(dictionary.getName("/Nothing", name), ZAMPDF_ERR_FORMAT);
}

// Which class each As<T> accepts, by type code: its own only (a stream is no PdfDictionary there),
// and null for a null pointer; AsDictionary takes dictionaries and streams.
TEST(PdfObjects, TypedAccessGivesNullForEveryOtherClass) {
    std::unique_ptr<PdfObject> objects[] = {
        std::make_unique<PdfObject>(),     std::make_unique<PdfValue>("1"),      std::make_unique<PdfString>("s"),
        std::make_unique<PdfName>("/N"),   std::make_unique<PdfArray>(),         std::make_unique<PdfDictionary>(),
        std::make_unique<PdfStream>(),     std::make_unique<PdfReference>(3),    std::make_unique<PdfNullObject>(4)};
    for (int32_t code = 0; code <= 8; ++code) {
        PdfObject* object = objects[code].get();
        const PdfObject* constant = object;
        EXPECT_EQ(As<PdfValue>(object) != nullptr, code == kPdfTypeValue) << code;
        EXPECT_EQ(As<PdfString>(object) != nullptr, code == kPdfTypeString) << code;
        EXPECT_EQ(As<PdfName>(object) != nullptr, code == kPdfTypeName) << code;
        EXPECT_EQ(As<PdfArray>(object) != nullptr, code == kPdfTypeArray) << code;
        EXPECT_EQ(As<PdfDictionary>(object) != nullptr, code == kPdfTypeDictionary) << code;
        EXPECT_EQ(As<PdfStream>(object) != nullptr, code == kPdfTypeStream) << code;
        EXPECT_EQ(As<PdfReference>(object) != nullptr, code == kPdfTypeReference) << code;
        EXPECT_EQ(As<PdfNullObject>(object) != nullptr, code == kPdfTypeNull) << code;
        EXPECT_EQ(AsDictionary(object) != nullptr, code == kPdfTypeDictionary || code == kPdfTypeStream) << code;
        // The const forms agree, and what is given back is the object itself.
        EXPECT_EQ(As<PdfArray>(constant), As<PdfArray>(object)) << code;
        EXPECT_EQ(AsDictionary(constant), AsDictionary(object)) << code;
        if (PdfDictionary* dictionary = AsDictionary(object)) {
            EXPECT_EQ(static_cast<PdfObject*>(dictionary), object);
        }
    }
    EXPECT_EQ(As<PdfReference>(static_cast<PdfObject*>(nullptr)), nullptr);
    EXPECT_EQ(As<PdfValue>(static_cast<const PdfObject*>(nullptr)), nullptr);
    EXPECT_EQ(AsDictionary(static_cast<PdfObject*>(nullptr)), nullptr);
    // The typed object keeps its content.
    EXPECT_EQ(As<PdfReference>(objects[kPdfTypeReference].get())->getReferencedNumber(), 3);
    EXPECT_EQ(As<PdfName>(objects[kPdfTypeName].get())->getText(), "/N");
}

TEST(PdfObjects, StringsKeepTheirStoredTextAndHexFlag) {
    const std::pair<std::string, int32_t> cases[] = {{"48656C6C6F", 1}, {" \n\r\t\f", 1}, {"a\\)b\\n", 0}, {"", 0}};
    for (const auto& c : cases) {
        PdfString string(c.first, c.second);
        EXPECT_EQ(string.getText(), c.first);
        EXPECT_EQ(string.isHex(), c.second);
    }
    PdfString fresh;
    EXPECT_EQ(fresh.isHex(), 0);
}

TEST(PdfObjects, StreamDataLoadsOnceFromTheDataOffset) {
    pdftest::TestFile file;
    int32_t offset = file.raw(std::string(700, 'x') + "0123456789" + std::string(100, 'y'));
    file.open();

    PdfStream stream;
    stream.add(Entry("/Length", new PdfValue("10")));
    stream.setDataOffset(offset + 700);
    EXPECT_EQ(stream.loadData(file->file()), 0);
    EXPECT_EQ(stream.getData(), "0123456789");
    const int32_t reads = testio::Calls().reads;
    EXPECT_EQ(reads, 1);
    // Loaded once: a second call reads nothing.
    EXPECT_EQ(stream.loadData(file->file()), 0);
    EXPECT_EQ(testio::Calls().reads, reads);

    struct Case {
        PdfObject* length;  // null: no /Length
        int32_t offsetFromData;
    } failures[] = {
        {nullptr, 0},                   // no /Length
        {new PdfReference(4), 0},       // indirect /Length, not resolved
        {new PdfValue("-1"), 0},        // a negative length
        {new PdfValue("200"), 0},       // more bytes than the file holds
        {new PdfValue("1"), 100000},    // a data offset past the end of the file
    };
    for (const Case& c : failures) {
        PdfStream bad;
        if (c.length) bad.add(Entry("/Length", c.length));
        bad.setDataOffset(offset + 700 + c.offsetFromData);
        EXPECT_EQ(bad.loadData(file->file()), ZAMPDF_ERR_FORMAT);
        EXPECT_EQ(bad.getData(), "");
    }
}

TEST(PdfObjectsDeathTest, InvariantsAreAssertions) {
    EXPECT_DEATH(PdfArray().add(std::unique_ptr<PdfObject>()), "assertion failed: object, file PdfObjects.cpp");
    EXPECT_DEATH(PdfDictionary().add(std::unique_ptr<PdfDictionaryElement>()), "assertion failed: dictElement, file PdfObjects.cpp");
    EXPECT_DEATH(PdfDictionaryElement(nullptr, std::make_unique<PdfValue>("1")), "assertion failed: m_key");
    EXPECT_DEATH(PdfDictionaryElement(std::make_unique<PdfName>("/K"), nullptr), "assertion failed: m_value");
    // An index out of range is a programming error, not an exception.
    EXPECT_DEATH(PdfArray().getAt(0), "assertion failed: index < m_elements.size");
    EXPECT_DEATH(PdfDictionary().getAt(0), "assertion failed: index < m_elements.size");
}

}  // namespace
