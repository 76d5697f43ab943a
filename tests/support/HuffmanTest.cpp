// Huffman code tables: canonical codes, the nested lookup structure without replicated slots,
// decoding with too few bits, invalid codes, and allocation failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "support/Memory.h"
#include "support/Huffman.h"
#include "zampdf.h"

namespace {

// A reference canonical code (RFC 1951 3.2.2), kept as code strings read MSB first.
struct ReferenceCode {
    std::map<std::pair<int, uint32_t>, uint32_t> symbolOf;   // (length, code) -> symbol
    std::map<uint32_t, std::pair<int, uint32_t>> codeOf;     // symbol -> (length, code)
    bool overSubscribed = false;
};

ReferenceCode MakeReference(const std::vector<int>& lengths) {
    ReferenceCode reference;
    int blCount[16] = {};
    for (int length : lengths) ++blCount[length];
    blCount[0] = 0;
    uint32_t nextCode[16] = {};
    uint32_t code = 0;
    for (int bits = 1; bits <= 15; ++bits) {
        code = (code + blCount[bits - 1]) << 1;
        nextCode[bits] = code;
        if (code + blCount[bits] > (1u << bits)) reference.overSubscribed = true;
    }
    for (size_t symbol = 0; symbol < lengths.size(); ++symbol) {
        int length = lengths[symbol];
        if (length == 0) continue;
        uint32_t assigned = nextCode[length]++;
        reference.symbolOf[{length, assigned}] = static_cast<uint32_t>(symbol);
        reference.codeOf[static_cast<uint32_t>(symbol)] = {length, assigned};
    }
    return reference;
}

// Decodes by walking the bits one at a time: the symbol and length, or -1.
int ReferenceDecode(const ReferenceCode& reference, uint32_t bits, uint32_t* symbol) {
    uint32_t code = 0;
    for (int length = 1; length <= 15; ++length) {
        code = (code << 1) | ((bits >> (length - 1)) & 1);
        auto found = reference.symbolOf.find({length, code});
        if (found != reference.symbolOf.end()) {
            *symbol = found->second;
            return length;
        }
    }
    return -1;
}

HuffmanTable* BuildTable(const std::vector<int>& lengths, bool shuffled = false) {
    std::vector<uint32_t> order(lengths.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
    if (shuffled) std::shuffle(order.begin(), order.end(), std::mt19937(7));
    HuffmanTable* table = nullptr;
    EXPECT_EQ(HuffmanCreate(static_cast<int32_t>(lengths.size()), &table), 0);
    for (uint32_t symbol : order) EXPECT_EQ(HuffmanAddCode(table, symbol, lengths[symbol]), 0);
    EXPECT_EQ(HuffmanBuild(table), 0);
    return table;
}

std::vector<int> FixedLengths() {
    std::vector<int> lengths(288);
    for (int i = 0; i < 288; ++i) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    return lengths;
}

// The code of a symbol as it arrives in the stream: its bits reversed.
uint32_t StreamBits(const ReferenceCode& reference, uint32_t symbol, int* length) {
    auto [codeLength, code] = reference.codeOf.at(symbol);
    *length = codeLength;
    return ReverseBits(code, codeLength);
}

// Lengths of a random complete code: a random full binary tree with leaves at most 15 deep.
std::vector<int> RandomCompleteLengths(std::mt19937& random, int symbols) {
    std::vector<int> depths = {0};
    while (static_cast<int>(depths.size()) < symbols) {
        size_t pick = random() % depths.size();
        if (depths[pick] >= 15) continue;
        int depth = ++depths[pick];
        depths.push_back(depth);
    }
    std::vector<int> lengths(symbols + random() % 8, 0);   // a few unused symbols in between
    std::vector<size_t> slots(lengths.size());
    for (size_t i = 0; i < slots.size(); ++i) slots[i] = i;
    std::shuffle(slots.begin(), slots.end(), random);
    for (int i = 0; i < symbols; ++i) lengths[slots[i]] = depths[i];
    return lengths;
}

void ExpectDecodesLikeReference(const std::vector<int>& lengths, std::mt19937& random, int probes) {
    ReferenceCode reference = MakeReference(lengths);
    HuffmanTable* table = BuildTable(lengths, true);
    for (int probe = 0; probe < probes; ++probe) {
        uint32_t bits = static_cast<uint32_t>(random());
        uint32_t expectedSymbol = 0;
        int expected = reference.overSubscribed ? -1 : ReferenceDecode(reference, bits, &expectedSymbol);
        uint32_t symbol = 0;
        int32_t length = 0;
        int32_t result = HuffmanDecode(table, bits, 32, &symbol, &length);
        if (expected < 0) {
            ASSERT_EQ(result, -1) << "bits " << bits;
        } else {
            ASSERT_EQ(result, 0) << "bits " << bits;
            ASSERT_EQ(symbol, expectedSymbol);
            ASSERT_EQ(length, expected);
        }
    }
    HuffmanFree(&table);
}

TEST(ReverseBits, ReversesTheLowBits) {
    struct Case {
        uint32_t value;
        int32_t n;
        uint32_t expected;
    } cases[] = {{0b0011, 4, 0b1100}, {0b1, 1, 0b1}, {0xFFFF, 0, 0}, {0b10110, 5, 0b01101},
                 {0xF0F0, 3, 0}, {1, 32, 0x80000000u}, {0b110, 8, 0b01100000}};
    for (const Case& c : cases) EXPECT_EQ(ReverseBits(c.value, c.n), c.expected) << c.value << " over " << c.n;
}

TEST(HuffmanTable, FixedLiteralLengthsBuildASevenBitRootWithoutReplicatedSlots) {
    std::vector<int> lengths = FixedLengths();
    HuffmanTable* table = BuildTable(lengths, true);
    ASSERT_NE(table->slots, nullptr);
    EXPECT_EQ(table->slots[table->size].bits, 7);
    EXPECT_EQ(table->slots[table->size].base, 0);
    // 128 root slots (24 leaves, 76 links to 1-bit tables, 28 links to 2-bit tables).
    EXPECT_EQ(table->size, 128 + 76 * 2 + 28 * 4);
    std::multiset<uint32_t> leaves;
    for (int32_t i = 0; i < table->size; ++i) {
        const HuffmanSlot& slot = table->slots[i];
        EXPECT_NE(slot.bits, kHuffmanEmptySlot) << "slot " << i;   // the fixed code is complete
        if (slot.base == 0) leaves.insert(slot.symbol);
    }
    EXPECT_EQ(leaves.size(), 288u);
    EXPECT_EQ(std::set<uint32_t>(leaves.begin(), leaves.end()).size(), 288u);

    uint32_t symbol = 0;
    int32_t length = 0;
    EXPECT_EQ(HuffmanDecode(table, 0, 7, &symbol, &length), 0);   // 0000000 is 256
    EXPECT_EQ(symbol, 256u);
    EXPECT_EQ(length, 7);

    ReferenceCode reference = MakeReference(lengths);
    for (uint32_t s = 0; s < 288; ++s) {
        int codeLength = 0;
        uint32_t bits = StreamBits(reference, s, &codeLength);
        bits |= 0xABCDu << codeLength;   // later bits do not matter
        ASSERT_EQ(HuffmanDecode(table, bits, 32, &symbol, &length), 0);
        EXPECT_EQ(symbol, s);
        EXPECT_EQ(length, codeLength);
    }
    HuffmanFree(&table);
    EXPECT_EQ(table, nullptr);
}

TEST(HuffmanTable, EntriesAreSortedByLengthThenSymbolWithCodesInStreamOrder) {
    std::vector<int> lengths = {3, 0, 2, 3, 2, 0, 3, 3, 0};
    HuffmanTable* table = BuildTable(lengths, true);
    ASSERT_EQ(table->count, 6);
    const uint32_t expectedSymbols[] = {2, 4, 0, 3, 6, 7};
    ReferenceCode reference = MakeReference(lengths);
    for (int i = 0; i < table->count; ++i) {
        EXPECT_EQ(table->entries[i].symbol, expectedSymbols[i]);
        int codeLength = 0;
        EXPECT_EQ(table->entries[i].code, StreamBits(reference, expectedSymbols[i], &codeLength));
        EXPECT_EQ(table->entries[i].length, codeLength);
    }
    HuffmanFree(&table);
}

TEST(HuffmanTable, SingleCodeOfLengthOneDecodesBitZeroOnly) {
    HuffmanTable* table = BuildTable({0, 0, 1});
    uint32_t symbol = 99;
    int32_t length = 0;
    EXPECT_EQ(HuffmanDecode(table, 0b0, 1, &symbol, &length), 0);
    EXPECT_EQ(symbol, 2u);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(HuffmanDecode(table, 0b1, 1, &symbol, &length), -1);
    HuffmanFree(&table);
}

TEST(HuffmanTable, TooFewBitsAsksForTheBitsNeededWhereItRanShort) {
    HuffmanTable* table = BuildTable(FixedLengths());
    ReferenceCode reference = MakeReference(FixedLengths());
    struct Case {
        uint32_t symbol;
        int32_t valid;
        int32_t needed;
    } cases[] = {{256, 0, 7}, {256, 6, 7}, {0, 7, 8}, {200, 3, 7}, {200, 7, 9}, {200, 8, 9}};
    for (const Case& c : cases) {
        int codeLength = 0;
        uint32_t bits = StreamBits(reference, c.symbol, &codeLength);
        uint32_t symbol = 12345;
        int32_t length = -7;
        EXPECT_EQ(HuffmanDecode(table, bits & ((1u << c.valid) - 1), c.valid, &symbol, &length), c.needed)
            << "symbol " << c.symbol << " with " << c.valid << " bits";
        EXPECT_EQ(symbol, 12345u);
        EXPECT_EQ(length, -7);
    }
    HuffmanFree(&table);
}

TEST(HuffmanTable, AddCodeChecksCapacityAndIgnoresZeroLengths) {
    HuffmanTable* table = nullptr;
    ASSERT_EQ(HuffmanCreate(2, &table), 0);
    EXPECT_EQ(HuffmanAddCode(table, 0, 1), 0);
    EXPECT_EQ(HuffmanAddCode(table, 1, 0), 0);
    EXPECT_EQ(HuffmanAddCode(table, 2, 1), 0);
    EXPECT_EQ(HuffmanAddCode(table, 3, 2), ZAMPDF_ERR_RANGE);
    EXPECT_EQ(HuffmanAddCode(table, 4, 2), ZAMPDF_ERR_RANGE);
    EXPECT_EQ(HuffmanAddCode(table, 5, 0), 0);
    EXPECT_EQ(table->count, 2);
    EXPECT_EQ(HuffmanAddCode(nullptr, 0, 1), ZAMPDF_ERR_RANGE);
    HuffmanFree(&table);
    HuffmanFree(&table);   // already null
    HuffmanFree(nullptr);
}

TEST(HuffmanTable, AlphabetWithoutCodesDecodesNothing) {
    HuffmanTable* table = BuildTable({0, 0, 0});
    uint32_t symbol = 0;
    int32_t length = 0;
    for (uint32_t bits : {0u, 1u, 0xFFFFFFFFu}) {
        EXPECT_EQ(HuffmanDecode(table, bits, 32, &symbol, &length), -1);
        EXPECT_EQ(HuffmanDecode(table, bits, 0, &symbol, &length), -1);
    }
    HuffmanFree(&table);
}

// Over-subscribed sets have no prefix code: they decode nothing. Incomplete sets decode their
// codes and reject the unused prefixes, also behind a prefix that leads to one long code only.
TEST(HuffmanTable, OverSubscribedAndIncompleteSets) {
    struct Case {
        std::vector<int> lengths;
        std::vector<std::pair<uint32_t, int>> streams;   // stream bits (LSB first) and the symbol or -1
    } cases[] = {
        {{1, 1, 1}, {{0, -1}, {1, -1}}},
        {{1, 2, 2, 2}, {{0, -1}, {1, -1}, {3, -1}}},
        {{2, 3}, {{0b00, 0}, {0b010, 1}, {0b110, -1}, {0b01, -1}, {0b11, -1}}},
        {{1, 3}, {{0b0, 0}, {0b001, 1}, {0b101, -1}, {0b011, -1}, {0b111, -1}}},
        {{0, 15}, {{0, 1}, {1, -1}, {0x4000, -1}}},
    };
    for (const Case& c : cases) {
        HuffmanTable* table = BuildTable(c.lengths);
        for (auto [bits, expected] : c.streams) {
            uint32_t symbol = 0;
            int32_t length = 0;
            int32_t result = HuffmanDecode(table, bits, 32, &symbol, &length);
            if (expected < 0) {
                EXPECT_EQ(result, -1) << "bits " << bits;
            } else {
                EXPECT_EQ(result, 0) << "bits " << bits;
                EXPECT_EQ(symbol, static_cast<uint32_t>(expected));
                EXPECT_EQ(length, c.lengths[expected]);
            }
        }
        HuffmanFree(&table);
    }
}

TEST(HuffmanTable, RandomCodeSetsDecodeLikeTheCanonicalCode) {
    std::mt19937 random(2024);
    for (int round = 0; round < 40; ++round) {
        std::vector<int> complete = RandomCompleteLengths(random, 2 + static_cast<int>(random() % 286));
        ExpectDecodesLikeReference(complete, random, 2000);
        // Arbitrary lengths: mostly over-subscribed or incomplete.
        std::vector<int> arbitrary(1 + random() % 40);
        for (int& length : arbitrary) length = static_cast<int>(random() % 16);
        ExpectDecodesLikeReference(arbitrary, random, 500);
        // A complete code with one code removed: incomplete.
        std::vector<int> holed = complete;
        *std::find_if(holed.begin(), holed.end(), [](int l) { return l != 0; }) = 0;
        ExpectDecodesLikeReference(holed, random, 1000);
    }
}

TEST(HuffmanTable, CompleteCodesUseOneSlotPerCodeOrLink) {
    std::mt19937 random(99);
    for (int round = 0; round < 40; ++round) {
        std::vector<int> lengths = RandomCompleteLengths(random, 2 + static_cast<int>(random() % 286));
        HuffmanTable* table = BuildTable(lengths);
        int leaves = 0, links = 0, empty = 0;
        for (int32_t i = 0; i < table->size; ++i) {
            const HuffmanSlot& slot = table->slots[i];
            if (slot.base != 0) {
                ++links;
                // A sub-table is as wide as its shortest code: at least one of its slots is a leaf.
                bool hasLeaf = false;
                for (int k = 0; k < (1 << slot.bits); ++k)
                    hasLeaf |= table->slots[slot.base + k].base == 0 && table->slots[slot.base + k].bits != 255;
                EXPECT_TRUE(hasLeaf);
            } else if (slot.bits == kHuffmanEmptySlot) {
                ++empty;
            } else {
                ++leaves;
            }
        }
        EXPECT_EQ(leaves, table->count);
        EXPECT_EQ(empty, 0);
        EXPECT_EQ(table->size, leaves + links);
        EXPECT_EQ(table->slots[table->size].bits, table->entries[0].length);
        HuffmanFree(&table);
    }
}

TEST(HuffmanTable, ExpandedLookupAgreesWithDecode) {
    std::mt19937 random(5);
    std::vector<std::vector<int>> sets = {FixedLengths(), {0, 15}, {1, 3}, {0, 0}, {1, 1, 1}};
    for (int i = 0; i < 10; ++i) sets.push_back(RandomCompleteLengths(random, 2 + static_cast<int>(random() % 286)));
    for (const auto& lengths : sets) {
        HuffmanTable* table = BuildTable(lengths);
        for (int32_t bits : {1, 8, 10}) {
            std::vector<uint32_t> lookup(1u << bits, 0xDEADBEEF);
            HuffmanExpandLookup(table, bits, lookup.data());
            for (uint32_t value = 0; value < lookup.size(); ++value) {
                uint32_t symbol = 0;
                int32_t length = 0;
                int32_t result = HuffmanDecode(table, value, bits, &symbol, &length);
                if (result == 0)
                    ASSERT_EQ(lookup[value], static_cast<uint32_t>(length) << 16 | symbol);
                else
                    ASSERT_EQ(lookup[value], 0u);
            }
        }
        HuffmanFree(&table);
    }
}

TEST(HuffmanTable, AllocationFailuresLeaveNothingBehind) {
    int32_t live = MemTestLiveBlocks();
    for (int32_t failAt : {1, 2}) {
        HuffmanTable* table = reinterpret_cast<HuffmanTable*>(0x1);
        MemTestFailAfter(failAt);
        EXPECT_EQ(HuffmanCreate(10, &table), ZAMPDF_ERR_MEMORY);
        MemTestFailAfter(0);
        EXPECT_EQ(table, reinterpret_cast<HuffmanTable*>(0x1));
        EXPECT_EQ(MemTestLiveBlocks(), live);
    }

    HuffmanTable* table = nullptr;
    ASSERT_EQ(HuffmanCreate(4, &table), 0);
    for (uint32_t s = 0; s < 4; ++s) HuffmanAddCode(table, s, 2);
    MemTestFailAfter(1);
    EXPECT_EQ(HuffmanBuild(table), ZAMPDF_ERR_MEMORY);
    MemTestFailAfter(0);
    uint32_t symbol = 0;
    int32_t length = 0;
    EXPECT_EQ(HuffmanDecode(table, 0, 32, &symbol, &length), -1);   // unbuilt: decodes nothing
    EXPECT_EQ(HuffmanBuild(table), 0);
    EXPECT_EQ(HuffmanDecode(table, 0b10, 32, &symbol, &length), 0);
    EXPECT_EQ(symbol, 1u);
    HuffmanFree(&table);
    EXPECT_EQ(MemTestLiveBlocks(), live);
}

}  // namespace
