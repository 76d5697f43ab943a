// Cross-reference stream entries: rows encoded here from entries at every field width, decoded in
// pieces; the layout of /W, /Index and /Size and its bounds; field values out of range; data cut
// short.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/PdfDataBuffer.h"
#include "pdf/PdfObjects.h"
#include "pdf/PdfObjectsParser.h"
#include "pdf/PdfXrefStream.h"
#include "tests/pdf/PdfTestSupport.h"
#include "zampdf.h"

namespace {

using Bytes = std::vector<uint8_t>;

using pdftest::Parsed;

// Field values of one row before encoding. They are 64 bits wide so that a row can hold values the
// decoder has to refuse, such as an offset of 2147483648.
struct Row {
    uint64_t type, second, third;
};

// Writes the high byte first: 15 at width 2 becomes 00 0F. Width 0 writes nothing, which is how an
// absent field is encoded, and bytes of value above width are dropped silently. width must not
// exceed 8, or the shift would reach the 64 bits of value.
void PutField(Bytes& out, uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Rows are packed with no separator, so a row's length is the sum of the widths: {1, 15, 0} at
// widths 1, 2, 1 gives 01 00 0F 00.
Bytes Encode(const std::vector<Row>& rows, const int32_t widths[3]) {
    Bytes out;
    for (const Row& row : rows) {
        PutField(out, row.type, widths[0]);
        PutField(out, row.second, widths[1]);
        PutField(out, row.third, widths[2]);
    }
    return out;
}

// Sink for the decoder. context must point to a vector of XrefStreamEntry; returning 0 lets the
// decoding go on, while another value would stop it.
int32_t Collect(void* context, const XrefStreamEntry& entry) {
    static_cast<std::vector<XrefStreamEntry>*>(context)->push_back(entry);
    return 0;
}

// Results of one run of DecodeAll. feed also carries the result of init, so a refused layout shows
// up there.
struct Decoded {
    int32_t feed = 0;
    int32_t finish = 0;
    std::vector<XrefStreamEntry> entries;
};

// piece must not be 0, or the loop over the data would not advance.
Decoded DecodeAll(const int32_t widths[3], const std::vector<XrefSubsection>& subsections, const Bytes& data,
                  size_t piece) {
    Decoded decoded;
    PdfXrefStreamDecoder decoder;
    decoded.feed = decoder.init(widths, subsections);
    // Stops at the first error, so later pieces are not offered to a decoder that has already
    // failed.
    for (size_t at = 0; decoded.feed == 0 && at < data.size(); at += piece) {
        // The last piece may be shorter: 11 bytes in pieces of 5 go in as 5, 5 and 1.
        decoded.feed = decoder.feed(data.data() + at, std::min(piece, data.size() - at), Collect, &decoded.entries);
    }
    // Called even after an error, so that tests can check that finish reports it as well.
    decoded.finish = decoder.finish();
    return decoded;
}

// Prints only the fields that have a meaning for the entry's type. Free and null entries show just
// their number, so the 255 in a free row is not compared.
std::string Describe(const XrefStreamEntry& e) {
    switch (e.type) {
    case kXrefEntryFree:
        return std::to_string(e.objectNumber) + " free";
    case kXrefEntryInUse:
        return std::to_string(e.objectNumber) + " at " + std::to_string(e.offset) + " gen " +
               std::to_string(e.generation);
    case kXrefEntryCompressed:
        return std::to_string(e.objectNumber) + " in " + std::to_string(e.streamNumber) + " #" +
               std::to_string(e.streamIndex);
    default:
        return std::to_string(e.objectNumber) + " null";
    }
}

// Keeps the order of delivery, so comparing the result checks the order of the entries too.
std::vector<std::string> Describe(const std::vector<XrefStreamEntry>& entries) {
    std::vector<std::string> out;
    for (const XrefStreamEntry& e : entries) out.push_back(Describe(e));
    return out;
}

TEST(PdfXrefStream, EntriesAtEveryWidthInPieces) {
    // Each layout with rows whose values fill their fields.
    struct Case {
        int32_t widths[3];
        std::vector<Row> rows;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {{1, 2, 1},
         {{0, 0, 255}, {1, 15, 0}, {1, 65535, 3}, {2, 9, 0}, {2, 9, 200}},
         {"0 free", "1 at 15 gen 0", "2 at 65535 gen 3", "3 in 9 #0", "4 in 9 #200"}},
        {{1, 4, 3}, {{1, 0x7FFFFFFF, 65535}, {2, 0x7FFFFF, 0x7FFFFF}}, {"0 at 2147483647 gen 65535", "1 in 8388607 #8388607"}},
        // No type field: every row is in use; no third field: generation 0.
        {{0, 3, 0}, {{1, 0x123456, 0}, {1, 9, 0}}, {"0 at 1193046 gen 0", "1 at 9 gen 0"}},
        // Wide fields with leading zero bytes.
        {{2, 8, 8}, {{1, 1234, 1}, {2, 77, 5}, {0, 0, 0}}, {"0 at 1234 gen 1", "1 in 77 #5", "2 free"}},
        // Types above 2 stand for the null object, whatever their fields hold.
        {{1, 1, 1}, {{3, 200, 200}, {255, 1, 1}}, {"0 null", "1 null"}},
    };
    for (const Case& c : cases) {
        Bytes data = Encode(c.rows, c.widths);
        std::vector<XrefSubsection> all = {{0, static_cast<int32_t>(c.rows.size())}};
        // Pieces of 1 and 3 bytes cut through rows and fields: a 4-byte row fed by threes ends one
        // byte into the second piece. The decoder has to carry the unfinished row from one feed to
        // the next.
        for (size_t piece : {size_t(1), size_t(3), data.size()}) {
            Decoded d = DecodeAll(c.widths, all, data, piece);
            EXPECT_EQ(d.feed, 0);
            EXPECT_EQ(d.finish, 0);
            EXPECT_EQ(Describe(d.entries), c.expected) << "piece " << piece;
        }
    }
}

TEST(PdfXrefStream, SubsectionsNumberTheRows) {
    const int32_t widths[3] = {1, 2, 1};
    std::vector<Row> rows = {{1, 10, 0}, {1, 20, 0}, {1, 30, 0}, {2, 7, 1}};
    // The counts add up to the 4 rows: 5 takes the first, 12 and 13 the next two, 100 the last.
    // The empty subsections at 9 and 0 take no row and must not shift the numbering.
    Decoded d = DecodeAll(widths, {{5, 1}, {9, 0}, {12, 2}, {0, 0}, {100, 1}}, Encode(rows, widths), 2);
    EXPECT_EQ(d.feed, 0);
    EXPECT_EQ(d.finish, 0);
    EXPECT_EQ(Describe(d.entries),
              (std::vector<std::string>{"5 at 10 gen 0", "12 at 20 gen 0", "13 at 30 gen 0", "100 in 7 #1"}));
}

TEST(PdfXrefStream, ShortDataFailsAndExtraBytesAreIgnored) {
    const int32_t widths[3] = {1, 2, 1};
    std::vector<Row> rows = {{1, 10, 0}, {1, 20, 0}, {1, 30, 0}};
    Bytes data = Encode(rows, widths);

    // 11 of 12 bytes leave two whole rows and three bytes of the third. feed cannot tell that no
    // more will come, so the shortage is reported by finish.
    Bytes cut(data.begin(), data.end() - 1);
    Decoded d = DecodeAll(widths, {{0, 3}}, cut, 5);
    EXPECT_EQ(d.feed, 0);
    EXPECT_EQ(d.finish, ZAMPDF_ERR_FORMAT);
    EXPECT_EQ(d.entries.size(), 2u);

    Bytes padded = data;
    // The first three pieces of 4 complete the rows; the 9 bytes behind them arrive in further
    // feeds and must yield neither entries nor an error.
    padded.insert(padded.end(), {0, 0, 0, 0, 0, 0, 0, 0, 9});
    d = DecodeAll(widths, {{0, 3}}, padded, 4);
    EXPECT_EQ(d.feed, 0);
    EXPECT_EQ(d.finish, 0);
    EXPECT_EQ(d.entries.size(), 3u);

    // With no data feed is not called at all, so finish alone has to notice the missing rows.
    d = DecodeAll(widths, {{0, 3}}, Bytes(), 1);
    EXPECT_EQ(d.finish, ZAMPDF_ERR_FORMAT);
    EXPECT_TRUE(d.entries.empty());
}

TEST(PdfXrefStream, FieldValuesOutOfRangeStopTheDecoding) {
    const int32_t widths[3] = {1, 8, 8};
    const Row bad[] = {
        {1, uint64_t(INT32_MAX) + 1, 0},  // an offset beyond 32 bits
        {1, 100, 65536},                  // a generation beyond 16 bits
        {2, 0, 0},                        // object stream 0
        {2, 1 << 23, 0},                  // an object stream beyond the object limit
        {2, 5, 1 << 23},                  // an index beyond it
        {1, ~uint64_t(0), 0},
    };
    for (const Row& row : bad) {
        std::vector<Row> rows = {{1, 10, 0}, row, {1, 30, 0}};
        // A row takes 1 + 8 + 8 = 17 bytes, so each feed carries exactly one. The first is
        // delivered, the second fails, and the third is not fed.
        Decoded d = DecodeAll(widths, {{0, 3}}, Encode(rows, widths), 17);
        EXPECT_EQ(d.feed, ZAMPDF_ERR_FORMAT) << row.type << " " << row.second << " " << row.third;
        EXPECT_EQ(d.finish, ZAMPDF_ERR_FORMAT);
        EXPECT_EQ(d.entries.size(), 1u);
    }
}

TEST(PdfXrefStream, TheSinkStopsTheDecoding) {
    const int32_t widths[3] = {1, 2, 1};
    Bytes data = Encode({{1, 10, 0}, {1, 20, 0}, {1, 30, 0}}, widths);
    PdfXrefStreamDecoder decoder;
    ASSERT_EQ(decoder.init(widths, {{0, 3}}), 0);
    int calls = 0;
    // The count travels through context, as the lambda captures nothing.
    auto stopAtSecond = [](void* context, const XrefStreamEntry&) -> int32_t {
        return ++*static_cast<int*>(context) == 2 ? ZAMPDF_ERR_MEMORY : 0;
    };
    // All three rows are in this one call, yet the sink must not see the third, and its own error
    // code comes back unchanged.
    EXPECT_EQ(decoder.feed(data.data(), data.size(), stopAtSecond, &calls), ZAMPDF_ERR_MEMORY);
    EXPECT_EQ(calls, 2);
    // The error has to come from the decoder's state: a third call of the sink would return 0.
    EXPECT_EQ(decoder.feed(data.data(), data.size(), stopAtSecond, &calls), ZAMPDF_ERR_MEMORY);
    EXPECT_EQ(decoder.finish(), ZAMPDF_ERR_MEMORY);
}

TEST(PdfXrefStream, LayoutOfTheDictionary) {
    struct Case {
        const char* dictionary;
        int32_t result;
        std::vector<int32_t> expected;  // widths, then first and count of each subsection
    };
    // Without /Index there is one subsection from 0 to /Size, even for /Size 0, whereas an empty
    // /Index gives none. First plus count may reach 8388608, as in [8388607 1], but [8388600 9]
    // ends one past it.
    const Case cases[] = {
        {"<< /Type /XRef /W [1 2 1] /Size 5 >>", 0, {1, 2, 1, 0, 5}},
        {"<< /W [1 3 0] /Size 9 /Index [0 2 7 2] >>", 0, {1, 3, 0, 0, 2, 7, 2}},
        {"<< /W [0 1 0] /Size 0 >>", 0, {0, 1, 0, 0, 0}},
        {"<< /W [8 8 8] /Size 8388608 /Index [8388607 1] >>", 0, {8, 8, 8, 8388607, 1}},
        {"<< /W [1 2 1] /Size 3 /Index [] >>", 0, {1, 2, 1}},
        // A sign may lead the integers, as may zeros.
        {"<< /W [+1 02 1] /Size +3 /Index [-0 3] >>", 0, {1, 2, 1, 0, 3}},
        // /W missing, short, long, not integers, negative, too wide, all zero, a reference.
        {"<< /Size 5 >>", ZAMPDF_ERR_FORMAT, {}},
        {"<< /W [1 2] /Size 5 >>", ZAMPDF_ERR_FORMAT, {}},
        {"<< /W [1 2 1 1] /Size 5 >>", ZAMPDF_ERR_FORMAT, {}},
        {"<< /W [1 2.0 1] /Size 5 >>", ZAMPDF_ERR_FORMAT, {}},
        {"<< /W [1 /Two 1] /Size 5 >>", ZAMPDF_ERR_FORMAT, {}},
        {"<< /W [1 -2 1] /Size 5 >>", ZAMPDF_ERR_FORMAT, {}},
        {"<< /W [1 9 1] /Size 5 >>", ZAMPDF_ERR_FORMAT, {}},
        {"<< /W [0 0 0] /Size 5 >>", ZAMPDF_ERR_FORMAT, {}},
        {"<< /W 3 0 R /Size 5 >>", ZAMPDF_ERR_FORMAT, {}},
        {"<< /W [1 99999999999 1] /Size 5 >>", ZAMPDF_ERR_FORMAT, {}},
        // /Size missing, negative, beyond the object limit.
        {"<< /W [1 2 1] >>", ZAMPDF_ERR_FORMAT, {}},
        {"<< /W [1 2 1] /Size -1 >>", ZAMPDF_ERR_FORMAT, {}},
        {"<< /W [1 2 1] /Size 8388609 >>", ZAMPDF_ERR_FORMAT, {}},
        // /Index odd, not an array, negative, past the limit, overflowing, or more entries in all
        // than there are object numbers.
        {"<< /W [1 2 1] /Size 5 /Index [0 5 7] >>", ZAMPDF_ERR_FORMAT, {}},
        {"<< /W [1 2 1] /Size 5 /Index 5 >>", ZAMPDF_ERR_FORMAT, {}},
        {"<< /W [1 2 1] /Size 5 /Index [-1 5] >>", ZAMPDF_ERR_FORMAT, {}},
        {"<< /W [1 2 1] /Size 5 /Index [0 -5] >>", ZAMPDF_ERR_FORMAT, {}},
        {"<< /W [1 2 1] /Size 5 /Index [8388600 9] >>", ZAMPDF_ERR_FORMAT, {}},
        {"<< /W [1 2 1] /Size 5 /Index [2147483647 2147483647] >>", ZAMPDF_ERR_FORMAT, {}},
        {"<< /W [1 2 1] /Size 5 /Index [0 8388608 0 1] >>", ZAMPDF_ERR_FORMAT, {}},
        {"<< /W [1 2 1] /Size 5 /Index [0 a] >>", ZAMPDF_ERR_FORMAT, {}},
    };
    for (const Case& c : cases) {
        Parsed parsed(c.dictionary);
        // Starts at -1, which is no valid width, so a width left unset cannot pass for a 0 that
        // was read.
        int32_t widths[3] = {-1, -1, -1};
        std::vector<XrefSubsection> subsections;
        ASSERT_EQ(ReadXrefStreamLayout(parsed.dictionary(), widths, subsections), c.result) << c.dictionary;
        // For a refused dictionary only the result is checked, not what was left in widths and
        // subsections.
        if (c.result) continue;
        std::vector<int32_t> got(widths, widths + 3);
        for (const XrefSubsection& s : subsections) {
            got.push_back(s.first);
            got.push_back(s.count);
        }
        EXPECT_EQ(got, c.expected) << c.dictionary;
        // A layout the reader accepts must be accepted by the decoder too, including those with no
        // subsections or an empty one.
        PdfXrefStreamDecoder decoder;
        EXPECT_EQ(decoder.init(widths, subsections), 0);
    }
    // The decoder checks a layout again.
    PdfXrefStreamDecoder decoder;
    const int32_t wide[3] = {1, 9, 1};
    EXPECT_EQ(decoder.init(wide, {{0, 1}}), ZAMPDF_ERR_FORMAT);
    // The failed init is remembered, so feed returns its error even for no bytes, and the null
    // context is not reached by Collect.
    EXPECT_EQ(decoder.feed(nullptr, 0, Collect, nullptr), ZAMPDF_ERR_FORMAT);
    EXPECT_EQ(decoder.finish(), ZAMPDF_ERR_FORMAT);
    const int32_t fine[3] = {1, 2, 1};
    // A new init clears the earlier error. Each count is 4194304, so the two make 8388608 entries,
    // exactly the limit, and the subsections need not ascend.
    EXPECT_EQ(decoder.init(fine, {{1 << 22, 1 << 22}, {0, 1 << 22}}), 0);
    // One more entry makes 8388609. Each subsection is within range by itself; it is the total
    // that is refused.
    EXPECT_EQ(decoder.init(fine, {{1 << 22, 1 << 22}, {0, 1 << 22}, {0, 1}}), ZAMPDF_ERR_FORMAT);
}

}  // namespace
