// Objects of a file by number and through entries: a free or missing entry is no object, a chain
// of references is followed to its end and a loop refused, and a single resolve goes one link as
// the parser's depth says.
#include <gtest/gtest.h>

#include "pdf/PdfObjectAccess.h"
#include "pdf/PdfObjects.h"
#include "pdf/PdfObjectsParser.h"
#include "tests/pdf/PdfTestSupport.h"
#include "zampdf.h"

namespace {

using pdftest::Dump;

class PdfObjectAccess : public ::testing::Test {
protected:
    void SetUp() override {
        m_file.object(5, "6 0 R");            // a chain of two links
        m_file.object(6, "[1 2]");
        m_file.object(7, "8 0 R");            // a loop
        m_file.object(8, "7 0 R");
        m_file.object(10, "<< /Box 5 0 R /Loop 7 0 R /Missing 9 0 R /Free 11 0 R /Direct 3 >>");
        m_file->xref().entry(11) = 0;        // a free entry: offset 0 is where the header stands
        m_file.open();
    }
    const PdfDictionary& entries(PdfObjectsParser& parser) {
        parser.setDepth(0);
        const PdfDictionary* dictionary = As<PdfDictionary>(parser.resolve(10));
        EXPECT_NE(dictionary, nullptr);
        return *dictionary;
    }
    pdftest::TestFile m_file;
};

TEST_F(PdfObjectAccess, FollowingReferencesReachesTheEndOfAChainAndRefusesALoop) {
    PdfObjectsParser parser(&m_file.document());
    const PdfDictionary& dictionary = entries(parser);
    PdfObject* value = nullptr;
    EXPECT_EQ(FindFollowingReferences(parser, dictionary, "/Box", value), 0);
    EXPECT_EQ(Dump(value), "[1 2]");
    EXPECT_EQ(FindFollowingReferences(parser, dictionary, "/Loop", value), ZAMPDF_ERR_FORMAT);
    // A target that is not listed, or listed free, is no object; an absent key neither.
    EXPECT_EQ(FindFollowingReferences(parser, dictionary, "/Missing", value), 0);
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(FindFollowingReferences(parser, dictionary, "/Free", value), 0);
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(FindFollowingReferences(parser, dictionary, "/Absent", value), 0);
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(FindFollowingReferences(parser, dictionary, "/Direct", value), 0);
    EXPECT_EQ(Dump(value), "3");
}

TEST_F(PdfObjectAccess, ResolvingOnceGoesOneLinkAsTheParsersDepthSays) {
    PdfObjectsParser parser(&m_file.document());
    const PdfDictionary& dictionary = entries(parser);
    // Depth 0: the chain stops at its next link, a loop too.
    EXPECT_EQ(Dump(ResolveOnce(parser, dictionary.find("/Box"))), "6 R");
    EXPECT_EQ(Dump(ResolveOnce(parser, dictionary.find("/Loop"))), "8 R");
    // A target that cannot be had is a null object carrying its number.
    EXPECT_EQ(Dump(ResolveOnce(parser, dictionary.find("/Missing"))), "null#9");
    // What is not a reference comes back as it is, null as null.
    PdfObject* direct = dictionary.find("/Direct");
    EXPECT_EQ(ResolveOnce(parser, direct), direct);
    EXPECT_EQ(ResolveOnce(parser, nullptr), nullptr);

    PdfObjectsParser deep(&m_file.document());
    deep.setDepth(-1);
    EXPECT_EQ(Dump(ResolveOnce(deep, dictionary.find("/Box"))), "[1 2]");
}

TEST_F(PdfObjectAccess, ObjectsByNumberSkipFreeAndMissingEntries) {
    PdfObjectsParser parser(&m_file.document());
    parser.setDepth(0);
    EXPECT_EQ(Dump(ResolveObject(parser, 6)), "[1 2]");
    EXPECT_EQ(ResolveObject(parser, 9), nullptr);
    EXPECT_EQ(ResolveObject(parser, 11), nullptr);
    PdfObject* chain = ResolveObject(parser, 5);
    EXPECT_EQ(FollowReferences(parser, chain), 0);
    EXPECT_EQ(Dump(chain), "[1 2]");
    PdfObject* loop = ResolveObject(parser, 7);
    EXPECT_EQ(FollowReferences(parser, loop), ZAMPDF_ERR_FORMAT);
}

}  // namespace
