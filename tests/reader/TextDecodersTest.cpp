// ASCIIHex, ASCII85 and RunLength: the memory decoders, and the streaming decoders over a file
// read through a host I/O table, which must give the same bytes for any chunking.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "reader/StreamDecoders.h"
#include "reader/TextDecoders.h"
#include "testkit/MemoryIO.h"
#include "zampdf.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes B(const std::string& text) { return Bytes(text.begin(), text.end()); }

enum class Kind { Hex, Base85, RunLength };

int32_t DecodeMemory(Kind kind, const Bytes& in, Bytes* out, size_t capacity = 0) {
    if (!capacity) capacity = in.size() * 64 + 256;
    out->assign(capacity, 0);
    int32_t produced = -1, result = 0;
    const int32_t length = static_cast<int32_t>(in.size()), room = static_cast<int32_t>(capacity);
    switch (kind) {
    case Kind::Hex:
        result = HexDecodeMemory(in.data(), length, out->data(), room, &produced);
        break;
    case Kind::Base85:
        result = Base85DecodeMemory(in.data(), length, out->data(), room, &produced);
        break;
    case Kind::RunLength:
        result = RunLengthDecodeMemory(in.data(), length, out->data(), room, &produced);
        break;
    }
    out->resize(static_cast<size_t>(produced));
    return result;
}

// The encoded bytes lie in a file at an offset, with other bytes around them that must never be
// read as data.
class StreamFixture : public ::testing::Test {
protected:
    void SetUp() override { testio::Reset(); }

    void Open(const Bytes& encoded) {
        std::string body = "junk before";
        offset_ = static_cast<int32_t>(body.size());
        body.append(encoded.begin(), encoded.end());
        body += "junk after 0123456789";
        testio::SetContents("image.bin", body);
        document_ = ZamPdfDoc{};
        document_.ioTable = testio::Table();
        document_.ioHandle = document_.ioTable.Open("image.bin", 0, 0, nullptr, 0);
        document_.position = -1;
        StartEncodedInput(&input_, &carry_, &document_, offset_, static_cast<int32_t>(encoded.size()));
    }

    int32_t Call(Kind kind, uint8_t* out, int32_t capacity) {
        switch (kind) {
        case Kind::Hex:
            return HexDecodeStream(input_, carry_, out, capacity);
        case Kind::Base85:
            return Base85DecodeStream(input_, carry_, out, capacity);
        case Kind::RunLength:
            return RunLengthDecodeStream(input_, carry_, out, capacity);
        }
        return -1;
    }

    // Calls with the capacities the generator gives until the data and the carry-over are done;
    // *error is the first negative result.
    Bytes Stream(Kind kind, const Bytes& encoded, std::mt19937* sizes, int maxPiece, int32_t* error) {
        Open(encoded);
        Bytes out;
        *error = 0;
        std::vector<uint8_t> piece(static_cast<size_t>(maxPiece));
        for (int guard = 0; guard < 10000000; ++guard) {
            if (input_.remaining <= 0 && CarryPendingBytes(carry_) == 0) break;
            int32_t capacity = 1 + static_cast<int32_t>((*sizes)() % static_cast<uint32_t>(maxPiece));
            int32_t got = Call(kind, piece.data(), capacity);
            if (got < 0) {
                *error = got;
                break;
            }
            EXPECT_LE(got, capacity);
            out.insert(out.end(), piece.begin(), piece.begin() + got);
        }
        if (*error == 0) *error = carry_.failed;
        return out;
    }

    ZamPdfDoc document_{};
    EncodedInput input_{};
    DecodeCarry carry_{};
    int32_t offset_ = 0;
};

using MemoryDecoders = StreamFixture;

TEST(HexDigitValue, DigitsAndOtherBytes) {
    EXPECT_EQ(HexDigitValue('0'), 0);
    EXPECT_EQ(HexDigitValue('9'), 9);
    EXPECT_EQ(HexDigitValue('a'), 10);
    EXPECT_EQ(HexDigitValue('F'), 15);
    EXPECT_EQ(HexDigitValue('G'), 'G');
}

struct MemoryCase {
    Kind kind;
    const char* input;
    Bytes expected;
    int32_t result;
};

TEST(TextDecoders, MemoryFormsOfTheFormat) {
    const std::vector<MemoryCase> cases = {
        {Kind::Hex, "4F 6B>", {0x4F, 0x6B}, 0},
        {Kind::Hex, "4F6>", {0x4F, 0x60}, 0},
        {Kind::Hex, "4f\n6\tb", {0x4F, 0x6B}, 0},
        {Kind::Hex, "4F6", {0x4F}, 0},          // a lone last digit is dropped
        {Kind::Hex, "4F6 \n", {0x4F}, 0},
        {Kind::Hex, ">4F", {}, 0},
        {Kind::Base85, "FCfN8~>", B("test"), 0},
        {Kind::Base85, "FCfL~>", B("tes"), 0},
        {Kind::Base85, "FCfN8zFCfN8", {'t', 'e', 's', 't', 0, 0, 0, 0, 't', 'e', 's', 't'}, 0},
        {Kind::Base85, "FC fN\n8\x85", B("test"), 0},  // below '!' and from 128 up skipped
        {Kind::Base85, "F", {}, 0},
        {Kind::Base85, "!!z", {}, ZAMPDF_ERR_FORMAT},
        {Kind::Base85, "FCfN8{", B("test"), ZAMPDF_ERR_FORMAT},
        {Kind::RunLength, "\x02" "ABC\xFE" "D\x80" "EF", B("ABCDDD"), 0},
        {Kind::RunLength, "\x05" "AB", B("AB"), 0},  // a literal cut by the end of the data
        {Kind::RunLength, "\xFE", {}, 0},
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
        {Kind::Hex, "41424344"}, {Kind::Base85, "FCfN8FCfN8"}, {Kind::RunLength, std::string("\xF0Z", 2)}};
    for (const auto& test : cases) {
        Bytes out;
        EXPECT_EQ(DecodeMemory(test.first, B(test.second), &out, 3), 0);
        EXPECT_EQ(out.size(), 3u);
    }
}

TEST_F(StreamFixture, RunLengthCutByTheRoomContinuesInTheNextCall) {
    Open(B("\x02" "ABC\xFE" "D\x80"));
    uint8_t out[8];
    ASSERT_EQ(RunLengthDecodeStream(input_, carry_, out, 4), 4);
    EXPECT_EQ(std::string(out, out + 4), "ABCD");
    ASSERT_EQ(RunLengthDecodeStream(input_, carry_, out, 8), 2);
    EXPECT_EQ(std::string(out, out + 2), "DD");
    EXPECT_EQ(input_.remaining, 0) << "the end code ends the data";
}

TEST_F(StreamFixture, HexCountsEveryByteItReads) {
    // 20 encoded bytes holding 8 bytes and '>': one call gives 8 and consumes all 20.
    Bytes encoded = B("0102030405060708>   ");
    ASSERT_EQ(encoded.size(), 20u);
    Open(encoded);
    uint8_t out[100];
    EXPECT_EQ(HexDecodeStream(input_, carry_, out, 20), 8);
    EXPECT_EQ(input_.remaining, 0);
    EXPECT_EQ(out[7], 8);
}

TEST_F(StreamFixture, Base85DeliversAGroupAcrossCallsOfOneByte) {
    int32_t error = 0;
    std::mt19937 ones(1);
    Bytes out = Stream(Kind::Base85, B("FCfN8FC"), &ones, 1, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(out, (Bytes{'t', 'e', 's', 't', 't'})) << "a last group of two digits gives one byte";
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
            {Kind::Hex, randomBytes(size, hexAlphabet)},
            {Kind::Hex, randomBytes(size, "")},
            {Kind::Base85, randomBytes(size, base85Alphabet)},
            {Kind::Base85, randomBytes(size, "")},
            {Kind::RunLength, randomBytes(size, "")},
        };
        for (auto& input : inputs) {
            SCOPED_TRACE("round " + std::to_string(round) + " kind " + std::to_string(static_cast<int>(input.first)));
            Bytes expected;
            int32_t memoryResult = DecodeMemory(input.first, input.second, &expected);
            for (int maxPiece : {1, 3, 700}) {
                std::mt19937 sizes(static_cast<uint32_t>(round * 7 + maxPiece));
                int32_t error = 0;
                Bytes got = Stream(input.first, input.second, &sizes, maxPiece, &error);
                EXPECT_EQ(got, expected) << "pieces up to " << maxPiece;
                EXPECT_EQ(error, memoryResult);
            }
        }
    }
}

TEST_F(StreamFixture, ReadErrorsLoseNothing) {
    // Long enough for several windows; every read of the file fails once in turn.
    Bytes plain(5000);
    std::mt19937 random(5);
    for (auto& b : plain) b = static_cast<uint8_t>(random());
    Bytes encoded;
    for (size_t i = 0; i < plain.size(); i += 100) {
        encoded.push_back(99);
        encoded.insert(encoded.end(), plain.begin() + static_cast<long>(i), plain.begin() + static_cast<long>(i + 100));
    }
    encoded.push_back(128);
    for (int failAt = 1; failAt <= 12; ++failAt) {
        SCOPED_TRACE(failAt);
        Open(encoded);
        testio::FailReadAt(failAt);
        Bytes out;
        uint8_t piece[777];
        int errors = 0;
        for (int guard = 0; guard < 1000 && input_.remaining > 0; ++guard) {
            int32_t got = RunLengthDecodeStream(input_, carry_, piece, sizeof piece);
            if (got < 0) {
                EXPECT_EQ(got, ZAMPDF_ERR_READ);
                ++errors;
                continue;
            }
            out.insert(out.end(), piece, piece + got);
        }
        EXPECT_LE(errors, 1);
        EXPECT_EQ(out, plain);
    }
}

TEST_F(StreamFixture, EncodedBytesAreDecryptedAsTheyArrive) {
    // A keystream that depends on every byte before it: a byte decrypted twice or skipped shows.
    struct Keystream {
        uint8_t state = 0x5A;
    } key, encryptKey;
    Bytes plain = B("0102030405060708090A0B0C0D0E0F>");
    Bytes stored = plain;
    for (auto& b : stored) b = static_cast<uint8_t>(b ^ (encryptKey.state += 17));
    input_.decrypt = [](void* context, uint8_t* bytes, int32_t count) {
        auto* stream = static_cast<Keystream*>(context);
        for (int32_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(bytes[i] ^ (stream->state += 17));
        return 0;
    };
    input_.decryptContext = &key;
    Open(stored);
    ASSERT_NE(input_.decrypt, nullptr) << "starting the input keeps the decryption";
    Bytes out;
    uint8_t piece[3];
    while (input_.remaining > 0) {
        int32_t got = HexDecodeStream(input_, carry_, piece, 3);
        ASSERT_GE(got, 0);
        out.insert(out.end(), piece, piece + got);
    }
    EXPECT_EQ(out, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
}

TEST_F(StreamFixture, DataPastTheEndOfTheFileIsAnError) {
    Open(B("0102"));
    input_.remaining = 5000;  // a /Length past the end of the file
    uint8_t out[4000];
    int32_t got = HexDecodeStream(input_, carry_, out, sizeof out);
    EXPECT_EQ(got, ZAMPDF_ERR_SHORT_READ);
}

}  // namespace
