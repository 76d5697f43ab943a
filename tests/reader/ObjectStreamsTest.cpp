// Cross-reference streams read into the map, and objects of object streams resolved by number
// through the object parser: files built here with zlib (and the PNG Up predictor for the
// cross-reference rows); entries of every type, newer sections winning; damaged streams (cut short, wrong /W, bad /First or /N, an index the header
// lacks, a stream inside a stream, a stream that names itself); the bound of the stream cache.
#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pdf/PdfObjects.h"
#include "pdf/PdfObjectsParser.h"
#include "reader/ObjectStreams.h"
#include "pdf/PdfDocument.h"
#include "reader/StreamData.h"
#include "reader/XrefStreamLoader.h"
#include "tests/pdf/PdfTestSupport.h"
#include "testkit/PdfFileBuilder.h"
#include "testkit/StreamEncodings.h"
#include "testkit/ZlibData.h"
#include "zampdf.h"

namespace {

using pdftest::Dump;
using pdftest::TestFile;

using pdffile::ObjectText;
using pdffile::StreamBody;

using zlibdata::Zlib;

// "n 0 obj" with a stream of the dictionary's entries (without /Length) and the stored data.
std::string StreamObject(int32_t number, const std::string& entries, const std::string& stored) {
    return ObjectText(number, StreamBody(entries, stored));
}

// An object stream of (number, text) members, Flate-compressed.
std::string ObjectStream(int32_t number, const std::vector<std::pair<int, std::string>>& members,
                         const std::string& extra = "") {
    const pdffile::ObjectStreamData data = pdffile::ObjectStreamOf(members);
    std::string entries = "/Type /ObjStm /N " + std::to_string(members.size()) + " /First " +
                          std::to_string(data.first) + " /Filter /FlateDecode " + extra;
    return StreamObject(number, entries, Zlib(data.data));
}

using Row = pdffile::XrefEntry;

// A cross-reference stream with /W [1 4 2], rows filtered with PNG Up and compressed.
std::string XrefStream(int32_t number, const std::vector<Row>& rows, const std::string& entries) {
    return StreamObject(number,
                        "/Type /XRef /W [1 4 2] " + entries +
                            " /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 7 >>",
                        Zlib(streamdata::PngUp(pdffile::XrefRows(rows), 7)));
}

class ObjectStreams : public ::testing::Test {
protected:
    TestFile file;
    PdfObjectsParser* parser = nullptr;
    std::unique_ptr<PdfObjectsParser> owned;

    void SetUp() override {
        owned.reset(new PdfObjectsParser(&file.document()));
        parser = owned.get();
    }
    void TearDown() override {
        owned.reset();
        file->setCompressedObjects(nullptr);
    }

    // Opens the file and reads the cross-reference stream at offset into an empty map.
    int32_t load(int32_t offset, PdfStream** stream = nullptr, XrefStreamSummary* summary = nullptr) {
        file.open();
        file->xref().clear();
        file->setCompressedObjects(std::unique_ptr<PdfCompressedObjects>(new ObjectStreamCache(file.document())));
        PdfStream* found = nullptr;
        XrefStreamSummary seen;
        int32_t result = ReadXrefStream(file.document(), *parser, offset, found, seen);
        if (stream) *stream = found;
        if (summary) *summary = seen;
        return result;
    }

    // As the reader resolves: an offset of 0 is a free entry.
    std::string resolve(int32_t number) {
        int32_t offset = -1;
        if (file->xref().offsetOf(number, offset) == 0 && offset == 0) return "free";
        PdfObjectsParser reader(&file.document());
        reader.setDepth(0);
        return Dump(reader.resolve(number));
    }

    ObjectStreamCache& cache() { return *static_cast<ObjectStreamCache*>(file->compressedObjects()); }
};

TEST_F(ObjectStreams, EntriesOfEveryTypeAndCompressedObjects) {
    int32_t plain = file.raw("4 0 obj\n<< /Type /Page /Parent 2 0 R >>\nendobj\n");
    int32_t objstm = file.raw(ObjectStream(5, {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                               {2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>"},
                                               {3, "(info \\(3\\))"},
                                               {7, "42"}}));
    int32_t xref = file.raw("");
    file.raw(XrefStream(6,
                        {{0, 0, 65535},
                         {2, 5, 0},
                         {2, 5, 1},
                         {2, 5, 2},
                         {1, uint32_t(plain), 0},
                         {1, uint32_t(objstm), 0},
                         {1, uint32_t(xref), 0},
                         {2, 5, 3},
                         {9, 1, 1}},
                        "/Size 9 /Root 1 0 R /Info 3 0 R"));
    PdfStream* trailer = nullptr;
    XrefStreamSummary summary;
    ASSERT_EQ(load(xref, &trailer, &summary), 0);
    ASSERT_NE(trailer, nullptr);
    EXPECT_EQ(Dump(trailer->find("/Root")), "1 R");
    EXPECT_EQ(summary.highestObject, 7);
    EXPECT_EQ(summary.subsectionEnd, 9);

    PdfXref& map = file->xref();
    EXPECT_EQ(map.size(), 9u);
    int32_t offset = -1;
    EXPECT_EQ(map.offsetOf(0, offset), 0);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(map.offsetOf(4, offset), 0);
    EXPECT_EQ(offset, plain);
    EXPECT_EQ(resolve(8), "free") << "a reserved type stands for the null object";
    PdfCompressedEntry entry{};
    ASSERT_TRUE(map.compressedEntry(7, entry));
    EXPECT_EQ(entry.streamNumber, 5);
    EXPECT_EQ(entry.index, 3);
    EXPECT_NE(map.offsetOf(7, offset), 0);

    EXPECT_EQ(resolve(1), "<</Type /Catalog /Pages 2 R>>");
    EXPECT_EQ(resolve(2), "<</Type /Pages /Kids [4 R] /Count 1>>");
    EXPECT_EQ(resolve(3), "(info \\(3\\))");
    EXPECT_EQ(resolve(7), "42");
    EXPECT_EQ(resolve(4), "<</Type /Page /Parent 2 R>>");
    EXPECT_EQ(cache().loads(), 1) << "the stream is decoded once";

    // References replaced through compressed objects, at any depth.
    PdfObjectsParser deep(&file.document());
    deep.setDepth(-1);
    EXPECT_EQ(Dump(deep.resolve(1)), "<</Type /Catalog /Pages <</Type /Pages /Kids [<</Type /Page /Parent null#2>>] /Count 1>>>>");
    EXPECT_EQ(cache().loads(), 1);
}

TEST_F(ObjectStreams, NewerEntriesWin) {
    int32_t objstm = file.raw(ObjectStream(5, {{1, "(new one)"}, {2, "(new two)"}, {3, "(new three)"}}));
    int32_t old = file.raw("3 0 obj\n(old three)\nendobj\n");
    int32_t xref = file.raw("");
    file.raw(XrefStream(6, {{2, 5, 0}, {2, 5, 1}, {2, 5, 2}, {1, uint32_t(objstm), 0}},
                        "/Size 7 /Index [1 3 5 1]"));
    file.open();
    PdfXref& map = file->xref();
    map.clear();
    file->setCompressedObjects(std::unique_ptr<PdfCompressedObjects>(new ObjectStreamCache(file.document())));
    // A newer section (read first, or a hybrid file's table read before its /XRefStm) has
    // object 1 at an offset and object 2 free.
    map.entry(1) = old;
    map.entry(2) = 0;
    PdfStream* stream = nullptr;
    XrefStreamSummary summary;
    ASSERT_EQ(ReadXrefStream(file.document(), *parser, xref, stream, summary), 0);
    EXPECT_EQ(resolve(1), "(old three)");
    EXPECT_EQ(resolve(2), "free");
    EXPECT_EQ(resolve(3), "(new three)");
    EXPECT_FALSE(map.isCompressed(1));
    EXPECT_TRUE(map.isCompressed(3));
}

TEST_F(ObjectStreams, DamagedCrossReferenceStreams) {
    struct Case {
        const char* what;
        std::string section;
    };
    const std::string rows = XrefStream(6, {{1, 9, 0}, {1, 20, 0}}, "/Size 2");
    std::string cut = rows;
    // The data cut: the stored length shrinks by 4 and "endstream" follows at once.
    {
        size_t start = cut.find("stream\n") + 7;
        size_t end = cut.find("\nendstream");
        std::string data = cut.substr(start, end - start);
        cut = StreamObject(6, "/Type /XRef /W [1 4 2] /Size 2 /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 7 >>",
                           data.substr(0, data.size() / 2));
    }
    std::string wrongWidths = rows;
    wrongWidths.replace(wrongWidths.find("/W [1 4 2]"), 10, "/W [1 4 3]");
    std::string wideWidths = rows;
    wideWidths.replace(wideWidths.find("/W [1 4 2]"), 10, "/W [1 9 2]");
    std::string wrongColumns = rows;
    wrongColumns.replace(wrongColumns.find("/Columns 7"), 10, "/Columns 6");
    std::string notXref = rows;
    notXref.replace(notXref.find("/Type /XRef"), 11, "/Type /XObj");
    std::string bigSize = rows;
    bigSize.replace(bigSize.find("/Size 2"), 7, "/Size 9999999");
    std::string otherFilter = rows;
    otherFilter.replace(otherFilter.find("/FlateDecode"), 12, "/LZWDecode  ");
    std::string indirectW = rows;
    indirectW.replace(indirectW.find("/W [1 4 2]"), 10, "/W 3 0 R   ");
    const Case cases[] = {
        {"data cut short", cut},
        {"wrong /W", wrongWidths},
        {"/W too wide", wideWidths},
        {"predictor rows of another width", wrongColumns},
        {"/Size beyond the limit", bigSize},
        {"another filter", otherFilter},
        {"/W a reference", indirectW},
        {"a dictionary, no stream", "6 0 obj\n<< /Type /XRef /W [1 4 2] /Size 0 >>\nendobj\n"},
    };
    for (const Case& c : cases) {
        TestFile local;
        int32_t offset = local.raw(c.section);
        local.raw(std::string(120, ' '));
        local.open();
        local->xref().clear();
        PdfObjectsParser reader(&local.document());
        PdfStream* stream = nullptr;
        XrefStreamSummary summary;
        EXPECT_EQ(ReadXrefStream(local.document(), reader, offset, stream, summary), ZAMPDF_ERR_FORMAT) << c.what;
        EXPECT_EQ(stream, nullptr);
    }
    // What is no cross-reference stream at all is told apart: a reader ignores such a section.
    const std::string others[] = {rows.substr(rows.find("<<")), "xyz 0 obj << >>\n", notXref,
                                  "6 0 obj\n[1 2 3]\nendobj\n", "xref\n0 1\n"};
    for (const std::string& section : others) {
        TestFile local;
        int32_t offset = local.raw(section);
        local.raw(std::string(120, ' '));
        local.open();
        PdfObjectsParser reader(&local.document());
        PdfStream* stream = nullptr;
        XrefStreamSummary summary;
        EXPECT_EQ(ReadXrefStream(local.document(), reader, offset, stream, summary), kNotXrefStream) << section;
    }
}

TEST_F(ObjectStreams, DamagedObjectStreamsGiveNullObjects) {
    // Object k (1 to 10) lies at index 0 of object stream 10 + k.
    const std::vector<std::string> streams = {
        ObjectStream(11, {{1, "(fine)"}}),
        // /First beyond the data, /N larger than the header, /N negative.
        StreamObject(12, "/Type /ObjStm /N 1 /First 99 /Filter /FlateDecode", Zlib("2 0 (x)")),
        StreamObject(13, "/Type /ObjStm /N 2 /First 4 /Filter /FlateDecode", Zlib("3 0 (x)")),
        StreamObject(14, "/Type /ObjStm /N -1 /First 4 /Filter /FlateDecode", Zlib("4 0 (x)")),
        // The header names another object at the index.
        ObjectStream(15, {{99, "(wrong)"}}),
        // Not an object stream; a stream inside a stream; data that is not zlib.
        StreamObject(16, "/Type /XObject /N 1 /First 4", "6 0 (x)"),
        ObjectStream(17, {{7, "<< /Length 1 >> stream\nx\nendstream"}}),
        StreamObject(18, "/Type /ObjStm /N 1 /First 4 /Filter /FlateDecode", "8 0 (x)"),
        // Uncompressed, which is fine.
        StreamObject(19, "/Type /ObjStm /N 1 /First 4", "9 0 (plain)"),
        // An indirect /Length that is itself compressed.
        "20 0 obj\n<< /Type /ObjStm /N 1 /First 5 /Length 1 0 R >>\nstream\n10 0 (x)\nendstream\nendobj\n",
    };
    std::vector<Row> rows = {{0, 0, 65535}};
    std::vector<int32_t> offsets;
    for (const std::string& s : streams) offsets.push_back(file.raw(s));
    for (size_t k = 0; k < streams.size(); ++k) rows.push_back({2, uint32_t(11 + k), 0});
    for (int32_t offset : offsets) rows.push_back({1, uint32_t(offset), 0});
    // Object 21 in stream 23, which has no entry; object 22 in stream 21, itself compressed;
    // object 23 at index 1 of stream 11, which holds one object only.
    rows.push_back({2, 23, 0});
    rows.push_back({2, 21, 0});
    rows.push_back({2, 11, 1});
    int32_t xref = file.raw("");
    file.raw(XrefStream(24, rows, "/Size 24"));
    ASSERT_EQ(load(xref), 0);

    EXPECT_EQ(resolve(1), "(fine)");
    EXPECT_EQ(resolve(2), "null#2");
    EXPECT_EQ(resolve(3), "null#3");
    EXPECT_EQ(resolve(4), "null#4");
    EXPECT_EQ(resolve(5), "null#5");
    EXPECT_EQ(resolve(6), "null#6");
    EXPECT_EQ(resolve(7), "null#7");
    EXPECT_EQ(resolve(8), "null#8");
    EXPECT_EQ(resolve(9), "(plain)");
    EXPECT_EQ(resolve(10), "null#10");
    EXPECT_EQ(resolve(21), "null#21");
    EXPECT_EQ(resolve(22), "null#22");
    EXPECT_EQ(resolve(23), "null#23");
    // A stream that failed is not decoded again.
    int32_t loads = cache().loads();
    EXPECT_EQ(resolve(3), "null#3");
    EXPECT_EQ(cache().loads(), loads);
}

TEST_F(ObjectStreams, TheCacheKeepsABoundedNumberOfStreams) {
    const int32_t streams = 40;
    std::vector<Row> rows = {{0, 0, 65535}};
    std::vector<int32_t> offsets;
    // Objects 1 to 40, one per stream 41 to 80.
    for (int32_t k = 0; k < streams; ++k) {
        offsets.push_back(file.raw(ObjectStream(streams + 1 + k, {{1 + k, "(object " + std::to_string(1 + k) + ")"}})));
        rows.push_back({2, uint32_t(streams + 1 + k), 0});
    }
    for (int32_t offset : offsets) rows.push_back({1, uint32_t(offset), 0});
    int32_t xref = file.raw("");
    file.raw(XrefStream(2 * streams + 1, rows, "/Size " + std::to_string(2 * streams + 1)));
    ASSERT_EQ(load(xref), 0);

    for (int32_t k = 1; k <= streams; ++k) ASSERT_EQ(resolve(k), "(object " + std::to_string(k) + ")");
    EXPECT_EQ(cache().loads(), streams);
    EXPECT_EQ(cache().cachedStreams(), ObjectStreamCache::kMaxCachedStreams);
    // The most recent ones are kept; the oldest is decoded again.
    EXPECT_EQ(resolve(streams), "(object " + std::to_string(streams) + ")");
    EXPECT_EQ(cache().loads(), streams);
    EXPECT_EQ(resolve(1), "(object 1)");
    EXPECT_EQ(cache().loads(), streams + 1);
    EXPECT_LE(cache().cachedBytes(), ObjectStreamCache::kMaxCachedBytes);
}

// A stream decoded into a bounded string: more than the limit is refused.
TEST_F(ObjectStreams, StreamDataIsBounded) {
    std::string data(5000, 'a');
    int32_t offset = file.raw(StreamObject(1, "/Filter /FlateDecode", Zlib(data)));
    file.open();
    file->xref().entry(1) = offset;
    PdfObjectsParser reader(&file.document());
    reader.setDepth(0);
    PdfObject* object = reader.resolve(1);
    ASSERT_EQ(object->getType(), kPdfTypeStream);
    auto* stream = static_cast<PdfStream*>(object);
    std::string out;
    EXPECT_EQ(ReadStreamData(file->file(), *stream, stream->getLength(), ObjectCipher(), 5000, out), 0);
    EXPECT_EQ(out, data);
    EXPECT_EQ(ReadStreamData(file->file(), *stream, stream->getLength(), ObjectCipher(), 4999, out), ZAMPDF_ERR_FORMAT);
    EXPECT_TRUE(out.empty());
    // More stored bytes than the file holds.
    EXPECT_EQ(ReadStreamData(file->file(), *stream, stream->getLength() + 1000, ObjectCipher(), 9999, out), ZAMPDF_ERR_FORMAT);
}

}  // namespace
