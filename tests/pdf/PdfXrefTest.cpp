// The cross-reference map against a plain ordered map of the same entries: dense numbers held in
// the flat array, far and negative ones beside it, compressed entries replacing offsets.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "pdf/PdfDocument.h"
#include "testkit/SampleData.h"
#include "zampdf.h"

namespace {

struct Model {
    std::map<int32_t, int32_t> offsets;
    std::map<int32_t, PdfCompressedEntry> compressed;
};

// Every question the map answers, for the numbers of `probes`, equals the model's answer.
void ExpectSameAnswers(const PdfXref& xref, const Model& model, const std::vector<int32_t>& probes) {
    PdfXref::Entries expected(model.offsets.begin(), model.offsets.end());
    ASSERT_EQ(xref.entries(), expected);
    EXPECT_EQ(xref.size(), model.offsets.size() + model.compressed.size());
    for (int32_t n : probes) {
        int32_t offset = -7;
        auto it = model.offsets.find(n);
        EXPECT_EQ(xref.offsetOf(n, offset), it == model.offsets.end() ? ZAMPDF_ERR_FORMAT : 0) << n;
        if (it != model.offsets.end()) {
            EXPECT_EQ(offset, it->second) << n;
        } else {
            EXPECT_EQ(offset, -7) << "an absent number leaves the offset alone: " << n;
        }
        EXPECT_EQ(xref.contains(n), it != model.offsets.end() || model.compressed.count(n) != 0) << n;
        EXPECT_EQ(xref.isCompressed(n), model.compressed.count(n) != 0) << n;
    }
}

TEST(PdfXref, AnswersAsAnOrderedMapOfItsEntries) {
    // Numbers dense from 0, a few far beyond them (up to the largest), and negative ones, as a
    // damaged or hostile table gives them.
    sampledata::SeededSequence sequence(20270102);
    auto number = [&]() -> int32_t {
        const uint32_t r = sequence.next();
        switch (r % 8) {
        case 0: return INT32_MAX - static_cast<int32_t>((r >> 8) % 4);
        case 1: return -static_cast<int32_t>((r >> 8) % 5) - 1;
        case 2: return 1000000 + static_cast<int32_t>((r >> 8) % 3000);
        default: return static_cast<int32_t>((r >> 8) % 6000);
        }
    };
    std::vector<int32_t> probes = {0, 1, -1, -5, 5999, 6000, 1000000, INT32_MAX, INT32_MAX - 3, INT32_MIN};
    PdfXref xref;
    Model model;
    for (int step = 0; step < 20000; ++step) {
        const int32_t n = number();
        const int32_t value = static_cast<int32_t>(sequence.next() >> 1);
        switch (sequence.next() % 10) {
        case 0: {
            const PdfCompressedEntry entry{value % 100, step};
            xref.setCompressed(n, entry);
            model.offsets.erase(n);
            model.compressed[n] = entry;
            break;
        }
        case 1:
        case 2:
        case 3: {
            const bool absent = model.offsets.count(n) == 0 && model.compressed.count(n) == 0;
            EXPECT_EQ(xref.addIfAbsent(n, value), absent) << n;
            if (absent) model.offsets[n] = value;
            break;
        }
        default:
            xref.entry(n) = value;
            model.offsets[n] = value;
            break;
        }
        if (step % 1000 == 999) {
            probes.push_back(n);
            ExpectSameAnswers(xref, model, probes);
        }
    }
    ExpectSameAnswers(xref, model, probes);
    PdfCompressedEntry entry{};
    for (const auto& kept : model.compressed) {
        ASSERT_TRUE(xref.compressedEntry(kept.first, entry)) << kept.first;
        EXPECT_EQ(entry.streamNumber, kept.second.streamNumber);
        EXPECT_EQ(entry.index, kept.second.index);
    }
    xref.clear();
    ExpectSameAnswers(xref, Model(), probes);
}

// A number made by entry() reads 0 until set; numbers far apart come back in ascending order
// whatever the order they were entered in, and a sparse number the array grows over stays.
TEST(PdfXref, FarNumbersKeepTheirPlaceBesideTheArray) {
    PdfXref xref;
    xref.entry(INT32_MAX) = 9;
    xref.entry(-3) = 8;
    EXPECT_EQ(xref.entry(3000), 0);
    xref.entry(3000) = 7;
    for (int32_t n = 0; n < 3000; ++n) xref.entry(n) = n + 100;
    const PdfXref::Entries all = xref.entries();
    ASSERT_EQ(all.size(), 3003u);
    EXPECT_EQ(all.front(), std::make_pair(-3, 8));
    EXPECT_EQ(all[1], std::make_pair(0, 100));
    EXPECT_EQ(all[3001], std::make_pair(3000, 7));
    EXPECT_EQ(all.back(), std::make_pair(INT32_MAX, 9));
    int32_t offset = 0;
    EXPECT_EQ(xref.offsetOf(3000, offset), 0);
    EXPECT_EQ(offset, 7);
}

}  // namespace
