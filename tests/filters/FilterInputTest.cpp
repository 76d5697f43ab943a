// The memory forms of the decoders are their streaming forms over bytes in memory: the same
// bytes for any chunking of the file they are read from, whatever the decoder.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "DecoderFixture.h"
#include "zampdf.h"

namespace {

using namespace decodertest;

struct MemoryCase {
    Kind kind;
    const char* input;
    Bytes expected;
    int32_t result;
};

TEST(TextDecoders, MemoryFormsOfTheFormat) {
    const std::vector<MemoryCase> cases = {
        {Kind::kHex, "4F 6B>", {0x4F, 0x6B}, 0},
        {Kind::kHex, "4F6>", {0x4F, 0x60}, 0},
        {Kind::kHex, "4f\n6\tb", {0x4F, 0x6B}, 0},
        {Kind::kHex, "4F6", {0x4F}, 0},          // a lone last digit is dropped
        {Kind::kHex, "4F6 \n", {0x4F}, 0},
        {Kind::kHex, ">4F", {}, 0},
        {Kind::kBase85, "FCfN8~>", B("test"), 0},
        {Kind::kBase85, "FCfL~>", B("tes"), 0},
        {Kind::kBase85, "FCfN8zFCfN8", {'t', 'e', 's', 't', 0, 0, 0, 0, 't', 'e', 's', 't'}, 0},
        {Kind::kBase85, "FC fN\n8\x85", B("test"), 0},  // below '!' and from 128 up skipped
        {Kind::kBase85, "F", {}, 0},
        {Kind::kBase85, "!!z", {}, ZAMPDF_ERR_FORMAT},
        {Kind::kBase85, "FCfN8{", B("test"), ZAMPDF_ERR_FORMAT},
        {Kind::kRunLength, "\x02" "ABC\xFE" "D\x80" "EF", B("ABCDDD"), 0},
        {Kind::kRunLength, "\x05" "AB", B("AB"), 0},  // a literal cut by the end of the data
        {Kind::kRunLength, "\xFE", {}, 0},
    };
    for (const MemoryCase& test : cases) {
        SCOPED_TRACE(test.input);
        Bytes out;
        EXPECT_EQ(DecodeMemory(test.kind, B(test.input), &out), test.result);
        EXPECT_EQ(out, test.expected);
    }
}

TEST(TextDecoders, MemoryFormsStopAtTheCapacity) {
    const std::vector<std::pair<Kind, std::string>> cases = {
        {Kind::kHex, "41424344"}, {Kind::kBase85, "FCfN8FCfN8"}, {Kind::kRunLength, std::string("\xF0Z", 2)}};
    for (const auto& test : cases) {
        Bytes out;
        EXPECT_EQ(DecodeMemory(test.first, B(test.second), &out, 3), 0);
        EXPECT_EQ(out.size(), 3u);
    }
}

// Seeded data of each kind, valid and arbitrary, through random chunkings: the streaming form
// equals the memory form.
TEST_F(StreamFixture, StreamingEqualsMemoryForAnyChunking) {
    std::mt19937 random(12);
    auto randomBytes = [&](size_t n, const std::string& alphabet) {
        Bytes bytes(n);
        for (auto& b : bytes) b = alphabet.empty() ? static_cast<uint8_t>(random()) : alphabet[random() % alphabet.size()];
        return bytes;
    };
    std::string hexAlphabet = "0123456789abcdefABCDEF \n\r\t\f";
    std::string base85Alphabet;
    for (char c = '!'; c <= 'u'; ++c) base85Alphabet += c;
    base85Alphabet += "zzz \n\r";
    for (int round = 0; round < 40; ++round) {
        size_t size = 1 + random() % 3000;
        std::vector<std::pair<Kind, Bytes>> inputs = {
            {Kind::kHex, randomBytes(size, hexAlphabet)},
            {Kind::kHex, randomBytes(size, "")},
            {Kind::kBase85, randomBytes(size, base85Alphabet)},
            {Kind::kBase85, randomBytes(size, "")},
            {Kind::kRunLength, randomBytes(size, "")},
        };
        for (auto& input : inputs) {
            SCOPED_TRACE("round " + std::to_string(round) + " kind " + std::to_string(static_cast<int>(input.first)));
            Bytes expected;
            int32_t memoryResult = DecodeMemory(input.first, input.second, &expected);
            for (int maxPiece : {1, 3, 700}) {
                std::mt19937 sizes(static_cast<uint32_t>(round * 7 + maxPiece));
                int32_t error = 0;
                Bytes got = stream(input.first, input.second, &sizes, maxPiece, &error);
                EXPECT_EQ(got, expected) << "pieces up to " << maxPiece;
                EXPECT_EQ(error, memoryResult);
            }
        }
    }
}

}  // namespace
