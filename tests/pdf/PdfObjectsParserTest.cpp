// The object parser: objects read at the current position, objects loaded by number, the depth of
// reference replacement, streams, the limits that end cycles, chains and deep nesting, memory
// running out, and the store that owns what the parser hands out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/PdfDataBuffer.h"
#include "pdf/PdfFileBuffer.h"
#include "pdf/PdfObjectsParser.h"
#include "tests/pdf/PdfTestSupport.h"

namespace {

using pdftest::Dump;

struct ObjectCase {
    std::string input;
    std::vector<std::string> objects;  // parseObject results in order
};

const ObjectCase kObjectCases[] = {
    {"/ Type ", {"/Type"}},  // whitespace after the slash is skipped
    {"/Type/Subtype ", {"/Type", "/Subtype"}},
    {"/ /x ", {"/", "/x"}},
    {"612 -3.5 true null ", {"612", "-3.5", "true", "null"}},
    {"true null R ", {"0 R"}},  // any regular token followed by two more and an 'R' is a reference
    {"12 0 obj ", {"12", "0", "obj"}},  // 'o' is not an 'R'
    {"12 0 R ", {"12 R"}},
    {"12 0 Rx ", {"12 R"}},
    {"12 0/x R ", {"12 R", "/x", "R"}},  // the look-ahead run ignores delimiters; consuming does not
    {"12 0", {"12"}},
    {"<< /A 1 /A 2 >> ", {"<</A 1 /A 2>>"}},
    {"<< >> [ ] <<>>[] ", {"<<>>", "[]", "<<>>", "[]"}},
    {"<< 1 2 >> ", {"null#-1"}},  // keys must be names
    {"<< /A >> ", {"null#-1"}},
    {"<< /A 1 ", {"null#-1"}},
    {"(a(b)c) ", {"(a(b)c)"}},
    {"(a\\)b) ", {"(a\\)b)"}},  // an escaped parenthesis neither ends nor nests
    {"(a\\(b) ", {"(a\\(b)"}},
    {"(a\\\\)b) ", {"(a\\\\)", "b"}},  // an escaped backslash escapes nothing more
    {"(x\\", {"null#-1"}},
    {"(un(balanced) ", {"null#-1"}},
    {"<48 65\n6C> <> ", {"<48 65\n6C>", "<>"}},
    {"<4865", {"null#-1"}},
    {"[1 [2 (x)] /N <</K [3]>>] ", {"[1 [2 (x)] /N <</K [3]>>]"}},
    {"]1 2] ", {"[1 2]"}},           // a stray "]" starts an array
    {">> /A 1 >> ", {"<</A 1>>"}},   // and a stray ">>" a dictionary
    {") > ", {"null#-1", "null#-1"}},
    {"{1} ", {"null#-1"}},
    {"[1 2", {"null#-1"}},
    {"/Name", {"null#-1"}},  // a name needs a byte behind it
    {"<< /A 1 >>", {"<</A 1>>"}},  // complete, though ">>" ends the input
    {"[(x)]", {"[(x)]"}},
    // A closing delimiter that ends memory input cannot be consumed; it must not close an outer
    // object a second time, nor be read again afterwards.
    {"[[1]", {"null#-1"}},
    {"<< /A << /B 1 >>", {"null#-1"}},
    {"[(])", {"null#-1"}},
    {"<</A (>>)", {"null#-1"}},
    {"(x)", {"(x)", "null#-1"}},
    {"[1] ", {"[1]", "null#-1"}},
    {"<< /A 1 >> streamx ", {"<</A 1>>", "streamx"}},
    {"% comment\n[1] ", {"[1]"}},
};

TEST(PdfObjectsParser, ObjectsAtTheCurrentPosition) {
    for (const ObjectCase& c : kObjectCases) {
        PdfObjectsParser parser(nullptr);
        parser.setDepth(0);
        parser.setBuffer(new PdfDataBuffer(c.input.data(), static_cast<uint32_t>(c.input.size()), 0));
        std::vector<std::string> read;
        for (size_t i = 0; i < c.objects.size(); ++i) read.push_back(Dump(parser.parseObject()));
        EXPECT_EQ(read, c.objects) << c.input;
    }
}

class PdfObjectsParserFileTest : public ::testing::Test {
protected:
    pdftest::TestFile m_file;
};

TEST_F(PdfObjectsParserFileTest, ReferencesAreReplacedToTheDepthSet) {
    m_file.object(12, "<< /Kid 13 0 R /Missing 99 0 R >>");
    m_file.object(13, "[14 0 R]");
    m_file.object(14, "(leaf)");
    m_file.open();
    const std::string input = "[12 0 R] ";
    struct Case {
        int32_t depth;
        const char* expected;
    } cases[] = {
        {0, "[12 R]"},
        {1, "[<</Kid 13 R /Missing 99 R>>]"},
        {2, "[<</Kid [14 R] /Missing null#99>>]"},
        {-1, "[<</Kid [(leaf)] /Missing null#99>>]"},
    };
    for (const Case& c : cases) {
        PdfObjectsParser parser(&m_file.document());
        parser.setDepth(c.depth);
        parser.setBuffer(new PdfDataBuffer(input.data(), static_cast<uint32_t>(input.size()), 0));
        PdfObject* object = parser.parseObject();
        EXPECT_EQ(Dump(object), c.expected) << c.depth;
        EXPECT_EQ(object->getObjectNumber(), -1);
        // The replaced objects carry their numbers; the replacements used their own buffers.
        if (c.depth != 0) {
            EXPECT_EQ(static_cast<PdfArray*>(object)->getAt(0)->getObjectNumber(), 12);
            EXPECT_EQ(parser.getBuffer()->getPosition(), 8);
        }
    }

    PdfObjectsParser parser(&m_file.document());
    EXPECT_EQ(parser.getDepth(), -1);
    PdfObject* loaded = parser.resolve(13);
    EXPECT_EQ(Dump(loaded), "[(leaf)]");
    EXPECT_EQ(loaded->getObjectNumber(), 13);
    EXPECT_EQ(static_cast<PdfArray*>(loaded)->getAt(0)->getObjectNumber(), 14);
    PdfObject* missing = parser.resolve(98);
    EXPECT_EQ(Dump(missing), "null#98");
}

TEST_F(PdfObjectsParserFileTest, HeadersAreSkippedUncheckedAndBadObjectsBecomeNull) {
    m_file.object(1, "42");
    int32_t odd = m_file.raw("7 5 obj<</A 1>>endobj\n");
    m_file.object(5, "{");
    int32_t cut = m_file.raw("8 0");  // the file ends inside the header
    m_file->xref().entry(2) = odd;
    m_file->xref().entry(3) = cut;
    m_file->xref().entry(4) = 100000;  // past the end of the file
    m_file.open();
    PdfObjectsParser parser(&m_file.document());
    EXPECT_EQ(Dump(parser.resolve(1)), "42");
    PdfObject* two = parser.resolve(2);
    EXPECT_EQ(Dump(two), "<</A 1>>");
    EXPECT_EQ(two->getObjectNumber(), 2);  // the number asked for, not the one in the header
    EXPECT_EQ(Dump(parser.resolve(3)), "null#3");
    EXPECT_EQ(Dump(parser.resolve(4)), "null#4");
    EXPECT_EQ(Dump(parser.resolve(5)), "null#5");
}

TEST_F(PdfObjectsParserFileTest, ASmallObjectCostsOneRead) {
    for (int32_t n = 1; n <= 20; ++n) m_file.object(n, "<< /Type /XObject /Width " + std::to_string(n) + " >>");
    m_file.open();
    PdfObjectsParser parser(&m_file.document());
    for (int32_t n = 1; n <= 20; ++n) {
        const int32_t reads = testio::Calls().reads;
        PdfObject* object = parser.resolve(n);
        EXPECT_EQ(Dump(object), "<</Type /XObject /Width " + std::to_string(n) + ">>");
        EXPECT_EQ(testio::Calls().reads - reads, 1) << n;
    }
}

struct StreamCase {
    const char* name;
    std::string object;          // the text of object 1; object 2 is "5"
    int32_t depth;
    bool parses;
    std::string data;            // loaded by loadData
    int32_t dataAt;              // data offset relative to the object's "<<"
};

TEST_F(PdfObjectsParserFileTest, StreamsEndExactlyWhereTheirLengthSays) {
    const std::string head = "<< /Length 5 >>";
    const StreamCase cases[] = {
        {"after LF", head + "stream\nabcde\nendstream", -1, true, "abcde", 22},
        {"after CR LF", head + "stream\r\nabcde\r\nendstream", -1, true, "abcde", 23},
        {"after CR", head + "stream\rabcde endstream", -1, true, "abcde", 22},
        {"after a space", head + "stream abcd\nendstream", -1, true, " abcd", 21},
        {"space before stream", head + " \n stream\nabcde endstream", -1, true, "abcde", 25},
        {"short, then only whitespace", head + "stream\nabcde  \r\n endstream", -1, true, "abcde", 22},
        {"short, then data", head + "stream\nabcdefg\nendstream", -1, false, "", 0},
        {"long, into endstream", "<< /Length 8 >>stream\nabcde\nendstream", -1, false, "", 0},
        {"no /Length", "<< >>stream\nabcde\nendstream", -1, false, "", 0},
        {"no /Length, no data", "<< >>stream\n\nendstream", -1, true, "", 12},
        {"negative /Length", "<< /Length -2 >>stream\nabcde\nendstream", -1, false, "", 0},
        {"endstream misspelt", head + "stream\nabcde\nendstrean", -1, false, "", 0},
        {"indirect /Length, depth 0", "<< /Length 2 0 R >>stream\nabcde\nendstream", 0, false, "", 0},
        {"indirect /Length, depth 1", "<< /Length 2 0 R >>stream\nabcde\nendstream", 1, true, "abcde", 26},
        {"indirect /Length, depth -1", "<< /Length 2 0 R >>stream\nabcde\nendstream", -1, true, "abcde", 26},
    };
    std::vector<int32_t> offsets;
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        offsets.push_back(m_file.raw(""));
        m_file.object(static_cast<int32_t>(10 + i), cases[i].object);
    }
    m_file.object(2, "5");
    m_file.open();
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const StreamCase& c = cases[i];
        const int32_t number = static_cast<int32_t>(10 + i);
        PdfObjectsParser parser(&m_file.document());
        parser.setDepth(c.depth);
        PdfObject* object = parser.resolve(number);
        if (!c.parses) {
            EXPECT_EQ(Dump(object), "null#" + std::to_string(number)) << c.name;
            continue;
        }
        ASSERT_EQ(object->getType(), kPdfTypeStream) << c.name;
        auto stream = static_cast<PdfStream*>(object);
        const int32_t objectStart = offsets[i] + static_cast<int32_t>(std::to_string(number).size()) + 7;
        EXPECT_EQ(stream->getDataOffset(), objectStart + c.dataAt) << c.name;
        EXPECT_EQ(stream->getLength(), static_cast<int32_t>(c.data.size())) << c.name;
        EXPECT_EQ(stream->getData(), "") << c.name;  // data is loaded on request only
        if (!c.data.empty()) {
            EXPECT_EQ(stream->loadData(m_file->file()), 0) << c.name;
            EXPECT_EQ(stream->getData(), c.data) << c.name;
        }
    }
}

TEST_F(PdfObjectsParserFileTest, StreamDataIsSkippedWithoutReadingIt) {
    const std::string data(5000, 'd');
    m_file.object(1, "<< /Length 5000 >>stream\n" + data + "\nendstream");
    m_file.open();
    PdfObjectsParser parser(&m_file.document());
    PdfObject* object = parser.resolve(1);
    ASSERT_EQ(object->getType(), kPdfTypeStream);
    // The header step, then the step behind the data where "endstream" stands.
    EXPECT_EQ(testio::Calls().reads, 2);
    EXPECT_LT(testio::Calls().bytesRead, 1100);
    EXPECT_EQ(static_cast<PdfStream*>(object)->loadData(m_file->file()), 0);
    EXPECT_EQ(static_cast<PdfStream*>(object)->getData(), data);
}

TEST_F(PdfObjectsParserFileTest, CyclesAndLongChainsOfReferencesEnd) {
    m_file.object(1, "<< /Self 1 0 R /Next 2 0 R >>");
    m_file.object(2, "[1 0 R 2 0 R 3 0 R]");
    m_file.object(3, "(three)");
    // A chain far longer than any nesting allowed.
    for (int32_t n = 100; n < 2100; ++n) m_file.object(n, "<< /Next " + std::to_string(n + 1) + " 0 R >>");
    m_file.open();

    PdfObjectsParser parser(&m_file.document());
    // A reference back to an object being loaded becomes a null object carrying its number.
    EXPECT_EQ(Dump(parser.resolve(1)), "<</Self null#1 /Next [null#1 null#2 (three)]>>");
    // A finite depth needs no cycle check: the depth ends it.
    parser.setDepth(2);
    const std::string one0 = "<</Self 1 R /Next 2 R>>", two0 = "[1 R 2 R 3 R]";
    const std::string one1 = "<</Self " + one0 + " /Next " + two0 + ">>";
    const std::string two1 = "[" + one0 + " " + two0 + " (three)]";
    EXPECT_EQ(Dump(parser.resolve(1)), "<</Self " + one1 + " /Next " + two1 + ">>");

    parser.setDepth(-1);
    PdfObject* chain = parser.resolve(100);
    int links = 0;
    while (chain->getType() == kPdfTypeDictionary) {
        chain = static_cast<PdfDictionary*>(chain)->find("/Next");
        ASSERT_NE(chain, nullptr);
        ++links;
    }
    EXPECT_EQ(chain->getType(), kPdfTypeNull);
    EXPECT_EQ(chain->getObjectNumber(), 100 + links);
    EXPECT_GT(links, 50);
    EXPECT_LE(links, PdfObjectsParser::kMaxNesting);
}

TEST_F(PdfObjectsParserFileTest, ReferencesThatFanOutStopAtTheWorkLimit) {
    // Each object names the next twice: 2^60 loads without a limit.
    for (int32_t n = 1; n <= 60; ++n) {
        m_file.object(n, "[" + std::to_string(n + 1) + " 0 R " + std::to_string(n + 1) + " 0 R]");
    }
    m_file.object(61, "0");
    m_file.open();
    PdfObjectsParser parser(&m_file.document());
    EXPECT_EQ(Dump(parser.resolve(1)), "null#1");
    // Each load costs 2048 of the limit and at most two reads (one more where the file ends).
    EXPECT_LE(testio::Calls().reads, 2 * int32_t(PdfObjectsParser::kWorkLimit / 2048) + 1);
    // The limit belongs to one top-level object: the next one starts afresh.
    EXPECT_EQ(Dump(parser.resolve(60)), "[0 0]");
}

TEST_F(PdfObjectsParserFileTest, LargeObjectsStayWithinTheWorkLimit) {
    // A flat page tree of 150,000 kids, and an array of 100,000 numbers.
    std::string kids = "<< /Type /Pages /Kids [";
    for (int32_t n = 0; n < 150000; ++n) kids += std::to_string(1000000 + n) + " 0 R ";
    m_file.object(1, kids + "] /Count 150000 >>");
    std::string numbers = "[";
    for (int32_t n = 0; n < 100000; ++n) numbers += std::to_string(n % 1000) + " ";
    m_file.object(2, numbers + "]");
    m_file.open();
    PdfObjectsParser parser(&m_file.document());
    parser.setDepth(0);
    PdfObject* tree = parser.resolve(1);
    ASSERT_EQ(tree->getType(), kPdfTypeDictionary);
    auto array = static_cast<PdfArray*>(static_cast<PdfDictionary*>(tree)->find("/Kids"));
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->getSize(), 150000u);
    EXPECT_EQ(Dump(array->getAt(149999)), "1149999 R");
    PdfObject* list = parser.resolve(2);
    ASSERT_EQ(list->getType(), kPdfTypeArray);
    EXPECT_EQ(static_cast<PdfArray*>(list)->getSize(), 100000u);
}

TEST(PdfObjectsParser, DeepNestingBecomesNullWithoutExhaustingTheStack) {
    for (const std::string open : {"[", "<<", "<</A "}) {
        std::string input;
        for (int i = 0; i < 100000; ++i) input += open;
        PdfObjectsParser parser(nullptr);
        parser.setBuffer(new PdfDataBuffer(input.data(), static_cast<uint32_t>(input.size()), 0));
        EXPECT_EQ(Dump(parser.parseObject()), "null#-1") << open;
    }
    // Nesting up to the bound reads; one level more is null.
    for (int32_t levels : {PdfObjectsParser::kMaxNesting, PdfObjectsParser::kMaxNesting + 1}) {
        std::string input = std::string(levels, '[') + std::string(levels, ']') + " ";
        PdfObjectsParser parser(nullptr);
        parser.setBuffer(new PdfDataBuffer(input.data(), static_cast<uint32_t>(input.size()), 0));
        PdfObject* object = parser.parseObject();
        EXPECT_EQ(object->getType(), levels <= PdfObjectsParser::kMaxNesting ? kPdfTypeArray : kPdfTypeNull);
    }
}

TEST_F(PdfObjectsParserFileTest, RunningOutOfMemoryMakesTheObjectNull) {
    m_file.object(1, "<< /Type /XObject /Decode [1 0] /Length 2 0 R /Name (text) >>stream\nabc\nendstream");
    m_file.object(2, "3");
    m_file.open();
    const std::string expected = "stream<</Type /XObject /Decode [1 0] /Length 3 /Name (text)>>";
    int failedInside = 0;
    bool completed = false;
    for (int64_t n = 1; !completed && n < 2000; ++n) {
        PdfObjectsParser parser(&m_file.document());
        pdftest::FailAllocationAt(n);
        PdfObject* object = nullptr;
        bool thrown = false;
        try {
            object = parser.resolve(1);
        } catch (const std::bad_alloc&) {
            thrown = true;  // only the placeholder and the store slot, made before reading
        }
        const bool failed = pdftest::AllocationFailed();
        pdftest::FailAllocationAt(0);
        if (thrown) {
            EXPECT_LE(n, 2) << "bad_alloc escaped while reading";
            continue;
        }
        ASSERT_NE(object, nullptr);
        if (failed) {
            EXPECT_EQ(Dump(object), "null#1") << n;
            ++failedInside;
        } else {
            EXPECT_EQ(Dump(object), expected);
            completed = true;
        }
    }
    EXPECT_TRUE(completed);
    EXPECT_GT(failedInside, 10);
}

TEST_F(PdfObjectsParserFileTest, TheStoreOwnsWhatTheParserHandsOut) {
    m_file.object(1, "[(a) (b)]");
    m_file.open();
    std::unique_ptr<PdfObject> kept;
    {
        PdfObjectsParser parser(&m_file.document());
        PdfObject* first = parser.resolve(1);
        PdfObject* second = parser.resolve(1);
        // No cache: the same number parsed twice gives two objects.
        EXPECT_NE(first, second);
        EXPECT_EQ(Dump(first), Dump(second));
        kept = first->clone();
        parser.clearStore();
        PdfObject* third = parser.resolve(1);
        EXPECT_EQ(Dump(third), "[(a) (b)]");

        // A copy shares the document and depth, not the store or the buffer.
        parser.setDepth(3);
        PdfObjectsParser copy(parser);
        EXPECT_EQ(copy.getDepth(), 3);
        EXPECT_EQ(&copy.pdfDoc(), &m_file.document());
        EXPECT_EQ(Dump(copy.resolve(1)), "[(a) (b)]");
    }
    // The clone outlives the parser; the sanitizers check that the rest was freed once.
    EXPECT_EQ(Dump(kept.get()), "[(a) (b)]");
    EXPECT_EQ(kept->getObjectNumber(), -1);
}

TEST_F(PdfObjectsParserFileTest, AReadFailingMidObjectMakesItNull) {
    m_file.object(1, "[" + std::string(600, ' ') + "1]");
    m_file.open();
    PdfObjectsParser parser(&m_file.document());
    testio::FailReadAt(2);
    EXPECT_EQ(Dump(parser.resolve(1)), "null#1");
    EXPECT_EQ(Dump(parser.resolve(1)), "[1]");
}

TEST(PdfObjectsParserDeathTest, ProgrammingErrorsAreAssertions) {
    PdfObjectsParser parser(nullptr);
    EXPECT_DEATH(parser.pdfDoc(), "assertion failed: m_pdfDoc, file PdfObjectsParser.cpp");
    EXPECT_DEATH(parser.parseObject(), "assertion failed: m_buffer, file PdfTokenizer.cpp");
    PdfObjectStore store;
    EXPECT_DEATH(store.add(std::unique_ptr<PdfObject>()), "assertion failed: object, file PdfObjectStore.cpp");
}

}  // namespace
