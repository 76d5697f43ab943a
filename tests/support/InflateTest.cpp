// The inflate decoder: hand-made streams for each state and error, and zlib as the oracle for
// real data compressed at every level and strategy, truncated, corrupted, and decoded in pieces.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "testkit/ZlibData.h"
#include "support/Memory.h"
#include "support/Inflate.h"
#include "testkit/SampleData.h"
#include "zampdf.h"

namespace {

using Bytes = std::vector<uint8_t>;

using sampledata::LongRuns;
using sampledata::RandomBytes;
using sampledata::ScannedPage;
using sampledata::Text;

struct DataSet {
    const char* name;
    Bytes data;
};

const std::vector<DataSet>& DataSets() {
    static const std::vector<DataSet> sets = {{"random", RandomBytes(90000)},
                                              {"text", Text(150000)},
                                              {"scan", ScannedPage(420)},
                                              {"runs", LongRuns(200000)}};
    return sets;
}

// --- zlib ----------------------------------------------------------------------------------

Bytes Compress(const Bytes& data, int level, int strategy) { return zlibdata::ZlibBytes(data, level, strategy); }

// zlib's output for a stream: the bytes and whether it reached the end with a good checksum.
Bytes ZlibInflate(const Bytes& stream, size_t limit, bool* complete) {
    z_stream z{};
    inflateInit(&z);
    Bytes out(limit);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    int result = inflate(&z, Z_SYNC_FLUSH);
    *complete = result == Z_STREAM_END;
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

// --- our decoder ---------------------------------------------------------------------------

struct Decoded {
    int32_t result;
    Bytes bytes;
};

// One call, as the stream filters do it. The input sits in a block of exactly its size and the
// output is followed by guard bytes, so that a read or write outside shows. `portable` runs the
// fast loop built for every processor.
Decoded Inflate(const Bytes& stream, size_t outputSize, bool detailed = false, bool portable = false) {
    std::vector<uint8_t> input(stream);
    std::vector<uint8_t> output(outputSize + 16, 0xA5);
    InflateStream z{};
    EXPECT_EQ(InflateCreate(&z), 0);
    z.state->portableFastLoop = portable;
    InflateSetOutput(&z, output.data(), static_cast<int32_t>(outputSize));
    InflateSetInput(&z, input.empty() ? nullptr : input.data(), static_cast<int32_t>(input.size()));
    int32_t result = detailed ? InflateDecode(z.state) : InflateRun(&z);
    if (detailed) z.outputPosition = z.state->outputPointer;
    size_t produced = static_cast<size_t>(z.outputPosition - z.outputStart);
    EXPECT_LE(produced, outputSize);
    for (size_t i = outputSize; i < output.size(); ++i) EXPECT_EQ(output[i], 0xA5) << "write past the output";
    InflateFree(&z);
    EXPECT_EQ(z.state, nullptr);
    output.resize(produced);
    return {result, output};
}

// Input in pieces of inputStep bytes and output in buffers of outputStep bytes, resuming after
// every 1 and 2.
Decoded InflateInPieces(const Bytes& stream, size_t inputStep, size_t outputStep, size_t limit,
                        bool portable = false) {
    InflateStream z{};
    EXPECT_EQ(InflateCreate(&z), 0);
    z.state->portableFastLoop = portable;
    Bytes all, buffer(outputStep);
    size_t offset = std::min(inputStep, stream.size());
    InflateSetInput(&z, stream.data(), static_cast<int32_t>(offset));
    InflateSetOutput(&z, buffer.data(), static_cast<int32_t>(buffer.size()));
    int32_t result = 0;
    for (;;) {
        result = InflateRun(&z);
        all.insert(all.end(), z.outputStart, z.outputPosition);
        InflateSetOutput(&z, buffer.data(), static_cast<int32_t>(buffer.size()));
        if (result == 2 && all.size() < limit) continue;
        if (result == 1 && offset < stream.size()) {
            size_t n = std::min(inputStep, stream.size() - offset);
            InflateSetInput(&z, stream.data() + offset, static_cast<int32_t>(n));
            offset += n;
            continue;
        }
        break;
    }
    InflateFree(&z);
    return {result, all};
}

Bytes WithChecksum(Bytes stream, const Bytes& decoded);

// Deflate bits, least significant first; Huffman codes go most significant bit first.
class BitWriter {
public:
    BitWriter() : m_bytes{0x78, 0x9C} {}
    BitWriter& bits(uint32_t value, int n) {
        for (int i = 0; i < n; ++i) bit((value >> i) & 1);
        return *this;
    }
    BitWriter& code(uint32_t code, int n) {
        for (int i = n - 1; i >= 0; --i) bit((code >> i) & 1);
        return *this;
    }
    BitWriter& fixed(uint32_t symbol) {
        if (symbol < 144) return code(0x30 + symbol, 8);
        if (symbol < 256) return code(0x190 + symbol - 144, 9);
        if (symbol < 280) return code(symbol - 256, 7);
        return code(0xC0 + symbol - 280, 8);
    }
    BitWriter& align() {
        m_used = 0;
        return *this;
    }
    BitWriter& byte(uint8_t byte) {
        align();
        m_bytes.push_back(byte);
        return *this;
    }
    // With the Adler-32 of the decoded data, so that zlib accepts the stream.
    Bytes finish(const Bytes& decoded) {
        align();
        return WithChecksum(m_bytes, decoded);
    }
    Bytes raw() const { return m_bytes; }

private:
    void bit(uint32_t bit) {
        if (m_used == 0) m_bytes.push_back(0);
        m_bytes.back() |= static_cast<uint8_t>(bit << m_used);
        m_used = (m_used + 1) % 8;
    }
    Bytes m_bytes;
    int m_used = 0;
};

Bytes Of(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes WithChecksum(Bytes stream, const Bytes& decoded) {
    uLong adler = adler32(adler32(0, nullptr, 0), decoded.data(), static_cast<uInt>(decoded.size()));
    for (int shift = 24; shift >= 0; shift -= 8) stream.push_back(static_cast<uint8_t>(adler >> shift));
    return stream;
}

// The code-length code of the hand-made dynamic blocks: all 19 symbols, 13 at length 4 and 6 at
// length 5 (a complete code).
struct CodeLengthCode {
    int lengths[19];
    uint32_t codes[19];
    CodeLengthCode() {
        const int five[] = {1, 2, 3, 14, 15, 9};
        for (int s = 0; s < 19; ++s) lengths[s] = 4;
        for (int s : five) lengths[s] = 5;
        uint32_t next[6] = {0, 0, 0, 0, 0, 0};
        next[5] = (13) << 1;
        for (int s = 0; s < 19; ++s) codes[s] = next[lengths[s]]++;
    }
    void header(BitWriter& w, int hlit, int hdist) const {
        static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        w.bits(hlit - 257, 5).bits(hdist - 1, 5).bits(19 - 4, 4);
        for (int s : order) w.bits(static_cast<uint32_t>(lengths[s]), 3);
    }
    void put(BitWriter& w, int symbol) const { w.code(codes[symbol], lengths[symbol]); }
};

TEST(Inflate, FixedCodesDecodeLiteralsAndAMatchWithoutReadingTheChecksum) {
    BitWriter w;
    w.bits(1, 1).bits(1, 2).fixed('a').fixed('b').fixed('c').fixed(256);
    Decoded d = Inflate(w.finish(Of("abc")), 100);
    EXPECT_EQ(d.result, 3);
    EXPECT_EQ(d.bytes, Of("abc"));
    // The Adler-32 is never read: a wrong one, or none at all, changes nothing.
    Bytes noChecksum = w.raw();
    EXPECT_EQ(Inflate(noChecksum, 100).bytes, Of("abc"));
    EXPECT_EQ(Inflate(noChecksum, 100).result, 3);
    Bytes corrupt = w.raw();
    corrupt.insert(corrupt.end(), {0xDE, 0xAD, 0xBE, 0xEF});
    EXPECT_EQ(Inflate(corrupt, 100).result, 3);
    EXPECT_EQ(Inflate(corrupt, 100).bytes, Of("abc"));

    // A fixed distance code is read as 5 bits and reversed: code 1 (00001) is distance 2.
    BitWriter back;
    back.bits(1, 1).bits(1, 2).fixed('a').fixed('b').fixed(257).code(1, 5).fixed(256);
    EXPECT_EQ(Inflate(back.raw(), 100).bytes, Of("ababa"));
}

TEST(Inflate, HeaderAndBlockTypeErrors) {
    struct Case {
        Bytes stream;
        int32_t expected;
    } cases[] = {
        {{0x78, 0x9D, 0x03, 0x00}, kInflateErrorHeaderCheck},
        {{0x77, 0x85, 0x03, 0x00}, kInflateErrorMethod},   // 0x7785 = 31 x 987, method 7
        {{0x78, 0xBB, 0x03, 0x00}, kInflateErrorDictionary},
        {{0x78, 0x9C, 0x07, 0x00}, kInflateErrorBlockType},   // BFINAL, BTYPE 3
        {{0xF8, 0x1F, 0x03, 0x00}, kInflateStreamEnd},        // CINFO 15 is not checked
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Inflate(c.stream, 10, true).result, c.expected);
        EXPECT_EQ(Inflate(c.stream, 10).result, c.expected > 0 ? c.expected : kInflateFailed);
    }
}

// A stored block of 5 bytes after a fixed block of b 9-bit literals, so that its header starts at
// every bit position; a following fixed block copies the 5 bytes again by back-reference.
TEST(Inflate, StoredBlockAtEveryBitPositionIsReachableByBackReferences) {
    for (int nineBit = 0; nineBit < 8; ++nineBit) {
        BitWriter w;
        Bytes expected;
        w.bits(0, 1).bits(1, 2);
        for (int i = 0; i < nineBit; ++i) {
            w.fixed(200 + i);
            expected.push_back(static_cast<uint8_t>(200 + i));
        }
        w.fixed(256);
        w.bits(0, 1).bits(0, 2).align().byte(5).byte(0).byte(0xFA).byte(0xFF);
        for (uint8_t byte : Of("hello")) w.byte(byte);
        expected.insert(expected.end(), {'h', 'e', 'l', 'l', 'o'});
        // Length 5 (symbol 259), distance 5 (code 4 with one extra bit 0).
        w.bits(1, 1).bits(1, 2).fixed(259).code(4, 5).bits(0, 1).fixed(256);
        expected.insert(expected.end(), {'h', 'e', 'l', 'l', 'o'});
        Bytes stream = w.finish(expected);
        Decoded d = Inflate(stream, 100);
        EXPECT_EQ(d.result, 3) << nineBit;
        EXPECT_EQ(d.bytes, expected) << nineBit;
        bool complete = false;
        EXPECT_EQ(ZlibInflate(stream, 100, &complete), expected);
        EXPECT_TRUE(complete);
    }
}

TEST(Inflate, StoredLengthCheck) {
    BitWriter w;
    w.bits(1, 1).bits(0, 2).byte(5).byte(0).byte(0xFA).byte(0xFE);
    for (uint8_t byte : Of("hello")) w.byte(byte);
    EXPECT_EQ(Inflate(w.raw(), 100, true).result, kInflateErrorStoredLength);
}

TEST(Inflate, EmptyStoredBlockAndEmptyFixedBlock) {
    BitWriter w;
    w.bits(0, 1).bits(0, 2).byte(0).byte(0).byte(0xFF).byte(0xFF);
    w.bits(1, 1).bits(1, 2).fixed(256);
    Decoded d = Inflate(w.finish({}), 10);
    EXPECT_EQ(d.result, 3);
    EXPECT_TRUE(d.bytes.empty());
}

TEST(Inflate, DistanceOneLength258RepeatsThePreviousByte) {
    BitWriter w;
    w.bits(1, 1).bits(1, 2).fixed('x').fixed(285).code(0, 5).fixed('y').fixed(256);
    Bytes expected(259, 'x');
    expected.push_back('y');
    Decoded d = Inflate(w.finish(expected), 1000);
    EXPECT_EQ(d.result, 3);
    EXPECT_EQ(d.bytes, expected);
}

// Length symbols 286 and 287 and distance codes 30 and 31 exist in the fixed code but are not
// defined: invalid codes.
TEST(Inflate, UndefinedLengthSymbolsAndDistanceCodesAreInvalid) {
    for (uint32_t symbol : {286u, 287u}) {
        BitWriter w;
        w.bits(1, 1).bits(1, 2).fixed('x').fixed(symbol).code(0, 5).fixed(256);
        EXPECT_EQ(Inflate(w.raw(), 1000, true).result, kInflateErrorCode) << symbol;
    }
    for (uint32_t code : {30u, 31u}) {
        BitWriter w;
        w.bits(1, 1).bits(1, 2).fixed('x').fixed(257).code(code, 5).fixed(256);
        EXPECT_EQ(Inflate(w.raw(), 1000, true).result, kInflateErrorCode) << code;
    }
    // The same with enough input behind them for the fast loop.
    for (uint32_t bad : {286u, 287u, 30u, 31u}) {
        BitWriter w;
        w.bits(1, 1).bits(1, 2);
        for (int i = 0; i < 40; ++i) w.fixed('a' + i % 3);
        if (bad > 255)
            w.fixed(bad);
        else
            w.fixed(260).code(bad, 5);
        for (int i = 0; i < 40; ++i) w.fixed('a');
        w.fixed(256);
        EXPECT_EQ(Inflate(w.raw(), 1000, true).result, kInflateErrorCode) << bad;
    }
}

// Dynamic blocks whose code lengths are written by hand with a fixed code-length code.
struct DynamicBlock {
    int hlit = 257, hdist = 1;
    std::vector<std::pair<int, int>> lengthCodes;   // code-length symbol and its extra-bit value
    BitWriter writer;
    CodeLengthCode clc;
    // The block header, the lengths, then the data given as (code, length) pairs.
    Bytes build(const std::vector<std::pair<uint32_t, int>>& data = {}) {
        writer.bits(1, 1).bits(2, 2);
        clc.header(writer, hlit, hdist);
        for (auto [symbol, extra] : lengthCodes) {
            clc.put(writer, symbol);
            if (symbol == 16) writer.bits(static_cast<uint32_t>(extra), 2);
            if (symbol == 17) writer.bits(static_cast<uint32_t>(extra), 3);
            if (symbol == 18) writer.bits(static_cast<uint32_t>(extra), 7);
        }
        for (auto [code, length] : data) writer.code(code, length);
        return writer.raw();
    }
};

// 258 literal/length lengths: 97 ('a'), 98 ('b'), 256 and 257 at length 2, with the codes 00, 01,
// 10 and 11; every other symbol unused.
void PutLiteralLengths(DynamicBlock& block) {
    block.lengthCodes.push_back({18, 97 - 11});   // 0..96 zero
    block.lengthCodes.push_back({2, 0});           // 97
    block.lengthCodes.push_back({2, 0});           // 98
    block.lengthCodes.push_back({18, 138 - 11});   // 99..236 zero
    block.lengthCodes.push_back({17, 10 - 3});     // 237..246 zero
    block.lengthCodes.push_back({17, 9 - 3});      // 247..255 zero
    block.lengthCodes.push_back({2, 0});           // 256
    block.lengthCodes.push_back({2, 0});           // 257
}

// zlib's blocks of data at level 9, ended on a byte boundary (an empty stored block) and not
// final: blocks of complete codes, long ones among them, for a hand-made block to follow.
Bytes SyncFlushed(const Bytes& data) {
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, 9), Z_OK);
    Bytes out(deflateBound(&z, data.size()) + 16);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_SYNC_FLUSH), Z_OK);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Codes longer than the fast loop's look-up with an unused code beside them under the same
// prefix: the unused one is an invalid code wherever it stands, also amid enough input and
// output for the fast loop, and the bytes before it are decoded. Literal/length code: 'a' 0,
// 'b' 100, end 101, length 3 (257) 110, 'c' 111000000000; distance code: 1 as 0, 2 as
// 100000000000. The block stands alone, or after blocks of complete codes whose look-ups it
// builds over.
TEST(Inflate, UnusedLongCodeBesideUsedOnesIsInvalid) {
    struct Case {
        const char* what;
        bool distance;   // the unused code stands for a distance after a length, not a literal
        bool afterCompleteCodes;
    } cases[] = {{"literal", false, false},
                 {"distance", true, false},
                 {"literal after complete codes", false, true},
                 {"distance after complete codes", true, true}};
    for (const Case& c : cases) {
        DynamicBlock block;
        block.hlit = 258;
        block.hdist = 2;
        block.lengthCodes = {{18, 97 - 11}, {1, 0}, {3, 0}, {12, 0}, {18, 138 - 11}, {18, 18 - 11},
                             {3, 0},        {3, 0}, {1, 0}, {12, 0}};
        std::vector<std::pair<uint32_t, int>> data;
        Bytes expected;
        for (int i = 0; i < 20; ++i) {
            data.push_back(i % 2 ? std::pair<uint32_t, int>{0b100, 3} : std::pair<uint32_t, int>{0, 1});
            expected.push_back(i % 2 ? 'b' : 'a');
        }
        data.push_back({0b111000000000, 12});   // 'c', a long code that is used
        expected.push_back('c');
        if (c.distance) data.push_back({0b110, 3});
        data.push_back({c.distance ? 0b100000000001u : 0b111000000001u, 12});
        for (int i = 0; i < 300; ++i) data.push_back({0, 1});
        data.push_back({0b101, 3});
        Bytes stream = block.build(data);
        if (c.afterCompleteCodes) {
            Bytes before = Text(60000);
            Bytes blocks = SyncFlushed(before);
            blocks.insert(blocks.end(), stream.begin() + 2, stream.end());
            stream = blocks;
            expected.insert(expected.begin(), before.begin(), before.end());
        }
        Decoded d = Inflate(stream, expected.size() + 1000, true);
        EXPECT_EQ(d.result, kInflateErrorCode) << c.what;
        EXPECT_EQ(d.bytes, expected) << c.what;
    }
}

TEST(Inflate, DynamicBlockDecodesLikeZlib) {
    DynamicBlock block;
    block.hlit = 258;
    block.hdist = 1;
    PutLiteralLengths(block);
    block.lengthCodes.push_back({1, 0});   // distance code 0 at length 1
    // a b a <length 3, distance 1> b <end>
    Bytes expected = Of("abaaaab");
    Bytes stream =
        WithChecksum(block.build({{0b00, 2}, {0b01, 2}, {0b00, 2}, {0b11, 2}, {0, 1}, {0b01, 2}, {0b10, 2}}), expected);
    bool complete = false;
    EXPECT_EQ(ZlibInflate(stream, 100, &complete), expected);
    EXPECT_TRUE(complete);
    Decoded d = Inflate(stream, 100);
    EXPECT_EQ(d.result, 3);
    EXPECT_EQ(d.bytes, expected);
}

// RFC 1951 reads the literal/length and distance lengths as one sequence: a zero run may carry
// from one into the other (zlib agrees), and only a run past both is invalid.
TEST(Inflate, CodeLengthRunsMayCrossIntoTheDistanceLengthsButNotPastThem) {
    struct Case {
        int literalZeros;   // literal/length lengths after symbol 257 (HLIT = 258 + this)
        int run;            // a run of 18 over them and on into the distance lengths
        int hdist;
        int32_t expected;
    } cases[] = {
        {10, 11, 2, kInflateStreamEnd},   // distance code 0 unused, code 1 (distance 2) at length 1
        {28, 29, 2, kInflateStreamEnd},
        {10, 12, 1, kInflateErrorCode},     // two zeros into a single distance length
        {28, 138, 32, kInflateErrorCode},
    };
    for (const Case& c : cases) {
        DynamicBlock block;
        block.hlit = 258 + c.literalZeros;
        block.hdist = c.hdist;
        PutLiteralLengths(block);
        block.lengthCodes.push_back({18, c.run - 11});
        int intoDistance = c.run - c.literalZeros;
        if (intoDistance < c.hdist) block.lengthCodes.push_back({1, 0});
        for (int i = intoDistance + 1; i < c.hdist; ++i) block.lengthCodes.push_back({0, 0});
        // a b <length 3, distance 2> <end>
        Bytes expected = Of("ababa");
        Bytes stream = WithChecksum(block.build({{0b00, 2}, {0b01, 2}, {0b11, 2}, {0, 1}, {0b10, 2}}), expected);
        bool complete = false;
        Bytes zlibBytes = ZlibInflate(stream, 100, &complete);
        Decoded d = Inflate(stream, 100, true);
        EXPECT_EQ(d.result, c.expected) << "run " << c.run << " hdist " << c.hdist;
        EXPECT_EQ(complete, c.expected == kInflateStreamEnd);
        if (c.expected == kInflateStreamEnd) {
            EXPECT_EQ(d.bytes, expected);
            EXPECT_EQ(zlibBytes, expected);
        }
    }
}

TEST(Inflate, RepeatCodeFirstAndAcrossTheTwoSequences) {
    // 16 as the very first length: nothing to repeat.
    {
        DynamicBlock block;
        block.lengthCodes.push_back({16, 0});
        EXPECT_EQ(Inflate(block.build(), 100, true).result, kInflateErrorCode);
    }
    // 16 first in the distance lengths repeats the last literal/length length, as in RFC 1951.
    {
        DynamicBlock block;
        block.hlit = 258;
        block.hdist = 4;
        PutLiteralLengths(block);               // ends with 257 at length 2
        block.lengthCodes.push_back({16, 0});   // distance codes 0, 1, 2 at length 2
        block.lengthCodes.push_back({2, 0});    // distance code 3 at length 2
        // a b <length 3, distance code 1 = distance 2> <end>
        Bytes expected = Of("ababa");
        Bytes stream = WithChecksum(block.build({{0b00, 2}, {0b01, 2}, {0b11, 2}, {0b01, 2}, {0b10, 2}}), expected);
        bool complete = false;
        EXPECT_EQ(ZlibInflate(stream, 100, &complete), expected);
        EXPECT_TRUE(complete);
        Decoded d = Inflate(stream, 100);
        EXPECT_EQ(d.result, 3);
        EXPECT_EQ(d.bytes, expected);
    }
}

// zlib's verdict on the deflate blocks of a stream (its header skipped): the bytes, whether it
// reached the final block's end, and its message when it refused the data.
struct ZlibVerdict {
    Bytes bytes;
    bool complete;
    std::string refusal;
};

ZlibVerdict ZlibInflateRaw(const Bytes& stream, size_t limit) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    Bytes blocks(stream.begin() + 2, stream.end());
    ZlibVerdict verdict{Bytes(limit), false, ""};
    z.next_in = blocks.data();
    z.avail_in = static_cast<uInt>(blocks.size());
    z.next_out = verdict.bytes.data();
    z.avail_out = static_cast<uInt>(limit);
    const int result = inflate(&z, Z_FINISH);
    verdict.complete = result == Z_STREAM_END;
    if (result == Z_DATA_ERROR) verdict.refusal = z.msg ? z.msg : "?";
    verdict.bytes.resize(z.total_out);
    inflateEnd(&z);
    return verdict;
}

// Both ways against zlib on the deflate blocks alone: a stream zlib decodes, ours decodes to the
// same bytes; a stream zlib refuses, ours refuses too. The rows marked as differences are the
// ones both decoders document: zlib refuses an incomplete Huffman code, more than 286
// literal/length or 30 distance codes, and a distance reaching before the first byte, at once;
// ours builds such codes with their unused prefixes invalid, refuses a symbol it does not define
// when it meets one, and reads a distance before the first byte from the window's initial zeros.
TEST(Inflate, RawDeflateIsRefusedWhereZlibRefusesIt) {
    struct Case {
        const char* name;
        Bytes stream;       // with a zlib header, which zlib is not shown
        const char* zlib;   // zlib's refusal, "" where it decodes the stream
        int32_t ours;       // our result
        Bytes decoded;      // the bytes of a decoded stream
    };
    auto dynamic = [](int hlit, int hdist, const std::vector<std::pair<int, int>>& distanceLengths,
                      const std::vector<std::pair<uint32_t, int>>& data, int lastLiteralLength = 2) {
        DynamicBlock block;
        block.hlit = hlit;
        block.hdist = hdist;
        PutLiteralLengths(block);
        block.lengthCodes.back().first = lastLiteralLength;   // symbol 257
        block.lengthCodes.insert(block.lengthCodes.end(), distanceLengths.begin(), distanceLengths.end());
        return block.build(data);
    };
    // a b <length 3, distance code 1 (distance 2)> <end>, with codes 0 and 1 at length 1.
    const std::vector<std::pair<uint32_t, int>> ababa = {{0b00, 2}, {0b01, 2}, {0b11, 2}, {1, 1}, {0b10, 2}};
    BitWriter fixed, stored, blockType, storedLength, undefinedLength, undefinedDistance, tooFarBack;
    fixed.bits(1, 1).bits(1, 2).fixed('a').fixed('b').fixed('c').fixed(256);
    stored.bits(1, 1).bits(0, 2).byte(2).byte(0).byte(0xFD).byte(0xFF).byte('o').byte('k');
    blockType.bits(1, 1).bits(3, 2);
    storedLength.bits(1, 1).bits(0, 2).byte(2).byte(0).byte(0xFD).byte(0xFE).byte('o').byte('k');
    undefinedLength.bits(1, 1).bits(1, 2).fixed('x').fixed(286).code(0, 5).fixed(256);
    undefinedDistance.bits(1, 1).bits(1, 2).fixed('x').fixed(257).code(30, 5).fixed(256);
    tooFarBack.bits(1, 1).bits(1, 2).fixed('a').fixed(257).code(1, 5).fixed(256);   // length 3, distance 2
    const Case cases[] = {
        {"fixed block", fixed.raw(), "", kInflateStreamEnd, Of("abc")},
        {"stored block", stored.raw(), "", kInflateStreamEnd, Of("ok")},
        {"dynamic block", dynamic(258, 2, {{1, 0}, {1, 0}}, ababa), "", kInflateStreamEnd, Of("ababa")},
        {"a zero run filling the distance lengths", dynamic(258, 5, {{1, 0}, {1, 0}, {17, 0}}, ababa), "",
         kInflateStreamEnd, Of("ababa")},
        {"a code-length run one past HDIST with otherwise valid codes", dynamic(258, 4, {{1, 0}, {1, 0}, {17, 0}}, ababa),
         "invalid bit length repeat", kInflateErrorCode, {}},
        {"a repeat one past HDIST", dynamic(258, 3, {{1, 0}, {16, 0}}, ababa), "invalid bit length repeat",
         kInflateErrorCode, {}},
        {"BTYPE 3", blockType.raw(), "invalid block type", kInflateErrorBlockType, {}},
        {"NLEN not the complement of LEN", storedLength.raw(), "invalid stored block lengths", kInflateErrorStoredLength,
         {}},
        {"length symbol 286", undefinedLength.raw(), "invalid literal/length code", kInflateErrorCode, {}},
        {"distance code 30", undefinedDistance.raw(), "invalid distance code", kInflateErrorCode, {}},
        // Symbol 257 at length 3 leaves the code 111 unused: zlib refuses the code, ours the use.
        {"an unused prefix of an incomplete code met", dynamic(258, 2, {{1, 0}, {1, 0}}, {{0b00, 2}, {0b111, 3}}, 3),
         "invalid literal/lengths set", kInflateErrorCode, {}},
        // The differences both decoders document.
        {"difference: an incomplete code whose unused prefix is never met",
         dynamic(258, 2, {{1, 0}, {1, 0}}, {{0b00, 2}, {0b01, 2}, {0b10, 2}}, 3), "invalid literal/lengths set",
         kInflateStreamEnd, Of("ab")},
        {"difference: 32 distance codes", dynamic(258, 32, {{1, 0}, {1, 0}, {18, 30 - 11}}, ababa),
         "too many length or distance symbols", kInflateStreamEnd, Of("ababa")},
        {"difference: a distance before the first byte", tooFarBack.raw(), "invalid distance too far back",
         kInflateStreamEnd, Bytes{'a', 0, 'a', 0}},
    };
    for (const Case& c : cases) {
        const ZlibVerdict zlib = ZlibInflateRaw(c.stream, 100);
        EXPECT_EQ(zlib.refusal, c.zlib) << c.name;
        EXPECT_EQ(zlib.complete, !*c.zlib) << c.name;
        const Decoded ours = Inflate(c.stream, 100, true);
        EXPECT_EQ(ours.result, c.ours) << c.name;
        if (!*c.zlib) {
            EXPECT_EQ(zlib.bytes, c.decoded) << c.name;
        }
        if (c.ours == kInflateStreamEnd) {
            EXPECT_EQ(ours.bytes, c.decoded) << c.name;
        }
        // Outside the documented differences, zlib's verdict is ours.
        if (std::string(c.name).rfind("difference:", 0) != 0) {
            EXPECT_EQ(ours.result == kInflateStreamEnd, zlib.complete) << c.name;
        }
    }
}

TEST(Inflate, EmptyCodeLengthCodeDecodesNothing) {
    BitWriter w;
    w.bits(1, 1).bits(2, 2).bits(0, 5).bits(0, 5).bits(0, 4).bits(0, 12).bits(0xFFFF, 16);
    EXPECT_EQ(Inflate(w.raw(), 100, true).result, kInflateErrorCode);
}

TEST(Inflate, EveryLevelAndStrategyOfZlibDecodes) {
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    for (const DataSet& set : DataSets()) {
        for (int level = 0; level <= 9; ++level) {
            for (int strategy : strategies) {
                Bytes stream = Compress(set.data, level, strategy);
                Decoded d = Inflate(stream, set.data.size() + 1);
                ASSERT_EQ(d.result, 3) << set.name << " level " << level << " strategy " << strategy;
                ASSERT_TRUE(d.bytes == set.data) << set.name << " level " << level << " strategy " << strategy;
            }
        }
    }
}

// Huffman-only streams of text hold runs of literals far longer than the window's flush
// threshold; every output size, small or large, sees the same bytes.
TEST(Inflate, LongLiteralRunsAndSmallOutputBuffers) {
    const Bytes& data = DataSets()[1].data;
    Bytes stream = Compress(data, 6, Z_HUFFMAN_ONLY);
    ASSERT_EQ((stream[2] >> 1) & 3, 2);   // a dynamic block of literals
    for (size_t size : {size_t{0}, size_t{1}, size_t{1000}, size_t{32767}, size_t{32768}, size_t{40000}}) {
        Decoded d = Inflate(stream, size);
        EXPECT_EQ(d.result, 2) << size;
        EXPECT_TRUE(std::equal(d.bytes.begin(), d.bytes.end(), data.begin())) << size;
        EXPECT_EQ(d.bytes.size(), size);
    }
    // Exactly the decoded size: full; a further call with room for a byte finds the end.
    InflateStream z{};
    Bytes out(data.size());
    ASSERT_EQ(InflateCreate(&z), 0);
    InflateSetOutput(&z, out.data(), static_cast<int32_t>(out.size()));
    InflateSetInput(&z, stream.data(), static_cast<int32_t>(stream.size()));
    EXPECT_EQ(InflateRun(&z), 2);
    EXPECT_EQ(out, data);
    uint8_t spare = 0;
    InflateSetOutput(&z, &spare, 1);
    EXPECT_EQ(InflateRun(&z), 3);
    EXPECT_EQ(z.outputPosition, z.outputStart);
    EXPECT_EQ(InflateRun(&z), 3);
    InflateFree(&z);
}

TEST(Inflate, PiecesOfInputAndOutputGiveTheSameBytes) {
    for (const DataSet& set : DataSets()) {
        for (int level : {0, 1, 6, 9}) {
            Bytes stream = Compress(set.data, level, Z_DEFAULT_STRATEGY);
            for (auto [in, out] : {std::pair<size_t, size_t>{1, 7}, {13, 100000}, {5000, 1}, {stream.size(), 33000}}) {
                Decoded d = InflateInPieces(stream, in, out, set.data.size() * 2);
                ASSERT_EQ(d.result, 3) << set.name << " " << level << " " << in << "/" << out;
                ASSERT_TRUE(d.bytes == set.data) << set.name << " " << level << " " << in << "/" << out;
            }
        }
    }
}

// Stored blocks (level 0) between compressed ones whose matches reach back into the stored data,
// decoded at once and in pieces.
TEST(Inflate, StoredDataIsHistoryForTheBlocksAfterIt) {
    Bytes head = Text(3000), stored = RandomBytes(20000);
    Bytes data = head;
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, 6), Z_OK);
    Bytes stream(200000);
    z.next_out = stream.data();
    z.avail_out = static_cast<uInt>(stream.size());
    auto put = [&](const Bytes& part, int flush) {
        z.next_in = const_cast<Bytef*>(part.data());
        z.avail_in = static_cast<uInt>(part.size());
        ASSERT_NE(deflate(&z, flush), Z_STREAM_ERROR);
        data.insert(data.end(), part.begin(), part.end());
    };
    data.clear();
    put(head, Z_FULL_FLUSH);
    ASSERT_EQ(deflateParams(&z, 0, Z_DEFAULT_STRATEGY), Z_OK);
    put(stored, Z_BLOCK);
    ASSERT_EQ(deflateParams(&z, 6, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes again(stored.end() - 3000, stored.end());
    put(again, Z_NO_FLUSH);
    put(head, Z_FINISH);
    stream.resize(z.total_out);
    deflateEnd(&z);
    // The repeat of stored bytes became back-references (as literals it would take 2900 bytes).
    ASSERT_LT(stream.size(), stored.size() + Compress(head, 6, Z_DEFAULT_STRATEGY).size() + 1500);

    Decoded d = Inflate(stream, data.size() + 1);
    EXPECT_EQ(d.result, 3);
    EXPECT_TRUE(d.bytes == data);
    for (auto [in, out] : {std::pair<size_t, size_t>{7, 50}, {4000, 9000}, {100000, 1}}) {
        Decoded pieces = InflateInPieces(stream, in, out, data.size() * 2);
        EXPECT_EQ(pieces.result, 3) << in << "/" << out;
        EXPECT_TRUE(pieces.bytes == data) << in << "/" << out;
    }
}

TEST(Inflate, TruncatedStreamsGiveExactlyZlibsPrefix) {
    for (const DataSet& set : DataSets()) {
        Bytes part(set.data.begin(), set.data.begin() + 6000);
        for (int level : {0, 1, 9}) {
            for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_RLE}) {
                Bytes stream = Compress(part, level, strategy);
                for (size_t cut = 0; cut + 4 < stream.size(); cut += 1 + cut / 50) {
                    Bytes truncated(stream.begin(), stream.begin() + cut);
                    bool complete = false;
                    Bytes expected = ZlibInflate(truncated, part.size(), &complete);
                    Decoded d = Inflate(truncated, part.size() + 1);
                    ASSERT_EQ(d.result, 1) << set.name << " cut at " << cut;
                    ASSERT_TRUE(d.bytes == expected) << set.name << " level " << level << " cut at " << cut << ": "
                                                     << d.bytes.size() << " bytes, zlib " << expected.size();
                }
            }
        }
    }
}

// A fixed block that writes a length and a distance as RFC 1951 codes them: the symbol or code
// with the largest base not above the value, then the value's excess in the extra bits.
void PutMatch(BitWriter& w, uint32_t length, uint32_t distance) {
    static const uint16_t lengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                            31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    int symbol = 28;
    while (lengthBase[symbol] > length) --symbol;
    int extra = symbol < 8 || symbol == 28 ? 0 : (symbol - 4) / 4;
    w.fixed(257 + static_cast<uint32_t>(symbol)).bits(length - lengthBase[symbol], extra);
    // Distance codes come in pairs of equal extra bits: 1, 2, 3, 4, then 5-6, 7-8, 9-12, ...
    int code = 0;
    uint32_t base = 1;
    for (;;) {
        int codeExtra = code < 4 ? 0 : (code - 2) / 2;
        uint32_t nextBase = base + (1u << codeExtra);
        if (distance < nextBase) {
            w.code(static_cast<uint32_t>(code), 5).bits(distance - base, codeExtra);
            return;
        }
        base = nextBase;
        ++code;
    }
}

// Matches that overlap the bytes they copy (distance below the fast loop's copy width of 8 or
// 16) and those that do not, of every length class, four in a row amid enough symbols and output
// room for the fast loop to decode them: zlib's output. With the output ending at every byte
// around the last match's end, where the fast loop hands over to the careful steps: the output's
// first bytes, and nothing written past it (Inflate checks guard bytes behind the buffer).
TEST(Inflate, OverlappingAndWideMatchCopiesDecodeLikeZlib) {
    const uint32_t lengths[] = {3, 4, 7, 8, 9, 15, 16, 17, 31, 32, 33, 64, 65, 100, 257, 258};
    for (uint32_t distance = 1; distance <= 40; ++distance) {
        for (uint32_t length : lengths) {
            BitWriter w;
            Bytes expected;
            w.bits(1, 1).bits(1, 2);
            for (uint32_t i = 0; i < 40 + distance; ++i) {
                uint8_t byte = static_cast<uint8_t>('A' + (i * 7 + i / 3) % 53);
                w.fixed(byte);
                expected.push_back(byte);
            }
            for (int copy = 0; copy < 4; ++copy) {
                PutMatch(w, length, distance);
                for (uint32_t i = 0; i < length; ++i) expected.push_back(expected[expected.size() - distance]);
            }
            size_t matchEnd = expected.size();
            for (int i = 0; i < 40; ++i) {
                w.fixed('z' - i % 3);
                expected.push_back(static_cast<uint8_t>('z' - i % 3));
            }
            w.fixed(256);
            Bytes stream = w.finish(expected);
            bool complete = false;
            ASSERT_EQ(ZlibInflate(stream, expected.size() + 1, &complete), expected) << distance << "/" << length;
            ASSERT_TRUE(complete);
            Decoded d = Inflate(stream, expected.size() + 400);
            EXPECT_EQ(d.result, kInflateStreamEnd) << distance << "/" << length;
            EXPECT_TRUE(d.bytes == expected) << distance << "/" << length;
            if (length < 100) continue;
            for (size_t size = matchEnd - 300; size < matchEnd + 40; ++size) {
                Decoded cut = Inflate(stream, size);
                ASSERT_EQ(cut.result, kInflateOutputFull) << distance << "/" << length << " " << size;
                ASSERT_TRUE(cut.bytes == Bytes(expected.begin(), expected.begin() + size))
                    << distance << "/" << length << " " << size;
            }
        }
    }
}

// Output buffers ending at every byte of a stream's last few hundred, where the fast loop's room
// for a whole match and its slack runs out: the output's first bytes and nothing written past it
// (Inflate checks guard bytes behind the buffer). A stored final block that fills the output
// exactly also ends the stream.
TEST(Inflate, OutputEndingAtEveryByteNearTheEnd) {
    for (const DataSet& set : DataSets()) {
        Bytes part(set.data.begin(), set.data.begin() + 3000);
        Bytes stream = Compress(part, 9, Z_DEFAULT_STRATEGY);
        for (size_t size = part.size() - 600; size <= part.size(); ++size) {
            Decoded d = Inflate(stream, size);
            bool storedEnd = size == part.size() && d.result == kInflateStreamEnd && ((stream[2] >> 1) & 3) == 0;
            ASSERT_TRUE(d.result == kInflateOutputFull || storedEnd) << set.name << " " << size << ": " << d.result;
            ASSERT_TRUE(d.bytes == Bytes(part.begin(), part.begin() + size)) << set.name << " " << size;
        }
    }
}

// A stream of stored, fixed and dynamic blocks whose matches reach back across block and call
// boundaries, decoded with its input split at every byte into two calls, then its output: the
// same bytes as zlib's in one call.
TEST(Inflate, StreamSplitAtEveryByteIntoTwoCalls) {
    Bytes head = Text(1500), stored = RandomBytes(700);
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, 6), Z_OK);
    Bytes stream(20000), data;
    z.next_out = stream.data();
    z.avail_out = static_cast<uInt>(stream.size());
    auto put = [&](const Bytes& part, int level, int strategy, int flush) {
        ASSERT_EQ(deflateParams(&z, level, strategy), Z_OK);
        z.next_in = const_cast<Bytef*>(part.data());
        z.avail_in = static_cast<uInt>(part.size());
        ASSERT_NE(deflate(&z, flush), Z_STREAM_ERROR);
        data.insert(data.end(), part.begin(), part.end());
    };
    put(head, 6, Z_DEFAULT_STRATEGY, Z_BLOCK);
    put(stored, 0, Z_DEFAULT_STRATEGY, Z_BLOCK);
    put(Bytes(stored.end() - 300, stored.end()), 6, Z_FIXED, Z_BLOCK);
    put(head, 6, Z_DEFAULT_STRATEGY, Z_FINISH);
    stream.resize(z.total_out);
    deflateEnd(&z);
    bool complete = false;
    ASSERT_EQ(ZlibInflate(stream, data.size() + 1, &complete), data);
    ASSERT_TRUE(complete);

    auto twoCalls = [&](size_t inputSplit, size_t outputSplit) {
        InflateStream s{};
        EXPECT_EQ(InflateCreate(&s), 0);
        Bytes out(data.size() + 16, 0xA5);
        InflateSetInput(&s, stream.data(), static_cast<int32_t>(inputSplit));
        InflateSetOutput(&s, out.data(), static_cast<int32_t>(outputSplit));
        int32_t first = InflateRun(&s);
        size_t produced = static_cast<size_t>(s.outputPosition - s.outputStart);
        EXPECT_TRUE(first == kInflateInputExhausted || first == kInflateOutputFull) << inputSplit << "/" << outputSplit;
        // One byte to spare: an output filled by the last byte is full before the end is read.
        InflateSetOutput(&s, out.data() + produced, static_cast<int32_t>(data.size() + 1 - produced));
        int32_t second = first;
        if (first == kInflateOutputFull) {
            second = InflateRun(&s);
            produced += static_cast<size_t>(s.outputPosition - s.outputStart);
        }
        if (second == kInflateInputExhausted) {
            InflateSetInput(&s, stream.data() + inputSplit, static_cast<int32_t>(stream.size() - inputSplit));
            InflateSetOutput(&s, out.data() + produced, static_cast<int32_t>(data.size() + 1 - produced));
            second = InflateRun(&s);
            produced += static_cast<size_t>(s.outputPosition - s.outputStart);
        }
        InflateFree(&s);
        EXPECT_EQ(second, kInflateStreamEnd) << inputSplit << "/" << outputSplit;
        EXPECT_EQ(produced, data.size()) << inputSplit << "/" << outputSplit;
        EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin())) << inputSplit << "/" << outputSplit;
        for (size_t i = data.size() + 1; i < out.size(); ++i) EXPECT_EQ(out[i], 0xA5) << "write past the output";
    };
    for (size_t split = 0; split < stream.size(); ++split) twoCalls(split, data.size());
    for (size_t split = 0; split < data.size(); ++split) twoCalls(stream.size(), split);
}

// Input cut at every byte of a stream's last 64, inside the fast loop's 8-byte refills: exactly
// zlib's prefix, with the input in a block of exactly its size.
TEST(Inflate, InputEndingInsideARefillWord) {
    for (const DataSet& set : DataSets()) {
        Bytes part(set.data.begin(), set.data.begin() + 5000);
        for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED}) {
            Bytes stream = Compress(part, 6, strategy);
            for (size_t cut = stream.size() > 68 ? stream.size() - 68 : 0; cut + 4 < stream.size(); ++cut) {
                Bytes truncated(stream.begin(), stream.begin() + cut);
                bool complete = false;
                Bytes expected = ZlibInflate(truncated, part.size(), &complete);
                Decoded d = Inflate(truncated, part.size() + 1);
                ASSERT_EQ(d.result, kInflateInputExhausted) << set.name << " cut at " << cut;
                ASSERT_TRUE(d.bytes == expected) << set.name << " cut at " << cut;
            }
        }
    }
}

// Corrupt streams: an error or some output, never outside the buffers; where zlib still decodes
// the whole stream, the same bytes.
TEST(Inflate, CorruptStreamsStayInsideTheirBuffers) {
    std::mt19937 random(11);
    for (const DataSet& set : DataSets()) {
        Bytes part(set.data.begin(), set.data.begin() + 20000);
        for (int level : {1, 6, 9}) {
            Bytes stream = Compress(part, level, level == 1 ? Z_FIXED : Z_DEFAULT_STRATEGY);
            for (int trial = 0; trial < 40; ++trial) {
                Bytes corrupt = stream;
                int flips = 1 + static_cast<int>(random() % 3);
                for (int i = 0; i < flips; ++i)
                    corrupt[2 + random() % (corrupt.size() - 2)] ^= static_cast<uint8_t>(1 << (random() % 8));
                size_t outputSize = trial % 2 ? part.size() * 3 : 1 + random() % part.size();
                Decoded d = Inflate(corrupt, outputSize);
                EXPECT_TRUE(d.result == kInflateFailed || (d.result >= 1 && d.result <= 3)) << d.result;
                bool complete = false;
                Bytes expected = ZlibInflate(corrupt, part.size() * 3, &complete);
                if (complete && expected.size() < outputSize) {
                    EXPECT_EQ(d.result, 3);
                    EXPECT_TRUE(d.bytes == expected);
                }
            }
        }
    }
}

// The fast loop built for every processor, run where a build for the processor's own
// instructions would run instead: zlib's bytes for every data set at the levels and strategies
// that make literal runs, short and long matches and long codes, in one call and in pieces; on
// seeded corrupt streams, the same result and bytes as the other build.
TEST(Inflate, PortableFastLoopDecodesAsTheOther) {
    std::mt19937 random(29);
    for (const DataSet& set : DataSets()) {
        for (int level : {1, 6, 9}) {
            for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_FILTERED, Z_RLE, Z_HUFFMAN_ONLY}) {
                Bytes stream = Compress(set.data, level, strategy);
                Decoded d = Inflate(stream, set.data.size() + 1, false, true);
                EXPECT_EQ(d.result, kInflateStreamEnd) << set.name << " " << level << "/" << strategy;
                EXPECT_TRUE(d.bytes == set.data) << set.name << " " << level << "/" << strategy;
                Decoded pieces = InflateInPieces(stream, 3000, 7000, set.data.size() * 2, true);
                EXPECT_EQ(pieces.result, kInflateStreamEnd) << set.name << " " << level << "/" << strategy;
                EXPECT_TRUE(pieces.bytes == set.data) << set.name << " " << level << "/" << strategy;
                for (int trial = 0; trial < 10; ++trial) {
                    Bytes corrupt = stream;
                    for (int flips = 0; flips < 2; ++flips)
                        corrupt[2 + random() % (corrupt.size() - 2)] ^= static_cast<uint8_t>(1 << (random() % 8));
                    Decoded portable = Inflate(corrupt, set.data.size() * 2, true, true);
                    Decoded native = Inflate(corrupt, set.data.size() * 2, true, false);
                    EXPECT_EQ(portable.result, native.result) << set.name << " " << level << "/" << strategy;
                    EXPECT_TRUE(portable.bytes == native.bytes) << set.name << " " << level << "/" << strategy;
                }
            }
        }
    }
}

TEST(Inflate, ErrorsAreFinalAndTheEndIsReportedAgain) {
    InflateStream z{};
    ASSERT_EQ(InflateCreate(&z), 0);
    Bytes out(10);
    Bytes bad = {0x78, 0x9C, 0x07, 0x00};
    InflateSetOutput(&z, out.data(), 10);
    InflateSetInput(&z, bad.data(), 4);
    EXPECT_EQ(InflateDecode(z.state), kInflateErrorBlockType);
    Bytes good = Compress(Of("abc"), 6, Z_DEFAULT_STRATEGY);
    InflateSetInput(&z, good.data(), static_cast<int32_t>(good.size()));
    EXPECT_EQ(InflateDecode(z.state), kInflateErrorBlockType);
    EXPECT_EQ(InflateRun(&z), kInflateFailed);
    InflateFree(&z);

    ASSERT_EQ(InflateCreate(&z), 0);
    InflateSetOutput(&z, out.data(), 10);
    InflateSetInput(&z, good.data(), static_cast<int32_t>(good.size()));
    EXPECT_EQ(InflateRun(&z), 3);
    EXPECT_EQ(z.outputPosition - z.outputStart, 3);
    EXPECT_EQ(InflateRun(&z), 3);
    EXPECT_EQ(z.outputPosition - z.outputStart, 3);
    InflateFree(&z);
}

TEST(Inflate, WithoutAState) {
    InflateStream z{};
    uint8_t byte = 0;
    InflateSetOutput(&z, &byte, 1);
    InflateSetInput(&z, &byte, 1);
    EXPECT_EQ(z.outputStart, nullptr);
    EXPECT_EQ(z.input, nullptr);
    EXPECT_EQ(InflateRun(&z), kInflateErrorNoState);
    EXPECT_EQ(InflateFree(&z), 0);
    EXPECT_EQ(InflateDecode(nullptr), kInflateErrorNoState);
}

// The decoder's results share no value with the driver's codes (nor with success), so that a
// result passed on unmapped could never be taken for one of them.
TEST(Inflate, ResultsAreApartFromTheDriversCodes) {
    const int32_t results[] = {kInflateInputExhausted, kInflateOutputFull, kInflateStreamEnd, kInflateFailed,
                               kInflateErrorCodeLength, kInflateErrorCode, kInflateErrorStoredLength,
                               kInflateErrorBlockType, kInflateErrorDictionary, kInflateErrorMethod,
                               kInflateErrorHeaderCheck, kInflateErrorMemory, kInflateErrorNoState};
    const int32_t driver[] = {ZAMPDF_OK, ZAMPDF_ERR_FAILED, ZAMPDF_ERR_PAGE_NUMBER, ZAMPDF_ERR_SHORT_READ,
                              ZAMPDF_ERR_FORMAT, ZAMPDF_ERR_COLOR_SPACE, ZAMPDF_ERR_MEMORY, ZAMPDF_ERR_RANGE,
                              ZAMPDF_ERR_WRITE, ZAMPDF_ERR_CLOSE, ZAMPDF_ERR_CREATE, ZAMPDF_ERR_DISK_FULL,
                              ZAMPDF_ERR_INVALID_HANDLE, ZAMPDF_ERR_ACCESS, ZAMPDF_ERR_NOT_FOUND, ZAMPDF_ERR_OPEN,
                              ZAMPDF_ERR_SEEK, ZAMPDF_ERR_NO_DRIVER, ZAMPDF_ERR_NO_DATA, ZAMPDF_ERR_SYSTEM,
                              ZAMPDF_ERR_DELETE, ZAMPDF_ERR_LOCK, ZAMPDF_ERR_SHARING, ZAMPDF_ERR_READ,
                              ZAMPDF_ERR_HOST_VERSION, ZAMPDF_ERR_NO_LZW, ZAMPDF_ERR_FOREIGN_FILE,
                              ZAMPDF_ERR_ENCRYPTED};
    for (int32_t result : results) {
        for (int32_t code : driver) EXPECT_NE(result, code);
        EXPECT_EQ(std::count(std::begin(results), std::end(results), result), 1) << result;
    }
}

// Every allocation of a decode (the state, each table, each table build) can fail: the create
// reports kInflateErrorMemory and keeps the old pointer, the decode stops with kInflateErrorMemory, nothing leaks.
TEST(Inflate, AllocationFailuresStopTheDecode) {
    Bytes data = Text(50000);
    Bytes stream = Compress(data, 6, Z_DEFAULT_STRATEGY);
    int32_t live = MemTestLiveBlocks();
    int failures = 0;
    for (int32_t failAt = 1;; ++failAt) {
        InflateStream z{};
        z.state = reinterpret_cast<InflateState*>(0x10);
        Bytes out(data.size() + 1);
        MemTestFailAfter(failAt);
        int32_t created = InflateCreate(&z);
        if (created != 0) {
            EXPECT_EQ(created, kInflateErrorMemory);
            EXPECT_EQ(z.state, reinterpret_cast<InflateState*>(0x10));
            MemTestFailAfter(0);
            ++failures;
            continue;
        }
        InflateSetOutput(&z, out.data(), static_cast<int32_t>(out.size()));
        InflateSetInput(&z, stream.data(), static_cast<int32_t>(stream.size()));
        int32_t result = InflateDecode(z.state);
        int32_t calls = MemTestCalls();
        MemTestFailAfter(0);
        InflateFree(&z);
        EXPECT_EQ(MemTestLiveBlocks(), live);
        if (result == 3) {
            EXPECT_LT(calls, failAt);   // no allocation was left to fail
            out.resize(data.size());
            EXPECT_EQ(out, data);
            break;
        }
        EXPECT_EQ(result, kInflateErrorMemory) << "allocation " << failAt;
        ++failures;
    }
    EXPECT_GE(failures, 10);   // the state, and the 9 allocations of a dynamic block at least
}

// Fixed blocks decode with tables shared by the process: a stream of them, decoded whole or a
// byte of input at a time (the careful steps), allocates nothing, so an armed failure never fires.
TEST(Inflate, FixedBlocksAllocateNothing) {
    const Bytes data = Text(20000);
    const Bytes stream = Compress(data, 6, Z_FIXED);
    ASSERT_EQ((stream[2] >> 1) & 3, 1);
    for (int32_t piece : {static_cast<int32_t>(stream.size()), 1}) {
        InflateStream z{};
        ASSERT_EQ(InflateCreate(&z), 0);
        Bytes out(data.size() + 1);
        InflateSetOutput(&z, out.data(), static_cast<int32_t>(out.size()));
        MemTestFailAfter(1);
        int32_t result = kInflateInputExhausted;
        for (size_t at = 0; at < stream.size() && result == kInflateInputExhausted; at += piece) {
            const int32_t n = std::min<int32_t>(piece, static_cast<int32_t>(stream.size() - at));
            InflateSetInput(&z, stream.data() + at, n);
            result = InflateRun(&z);
        }
        EXPECT_EQ(MemTestCalls(), 0) << piece;
        MemTestFailAfter(0);
        EXPECT_EQ(result, kInflateStreamEnd) << piece;
        EXPECT_EQ(z.outputPosition - out.data(), static_cast<ptrdiff_t>(data.size())) << piece;
        out.resize(data.size());
        EXPECT_EQ(out, data) << piece;
        InflateFree(&z);
    }
}

// The table build of each part of a dynamic block fails alone: the code-length, literal/length
// and distance tables. InflateRun keeps the result apart from damaged data, and the stream keeps
// it.
TEST(Inflate, HuffmanBuildOutOfMemoryIsAnError) {
    Bytes dynamic = Compress(Text(5000), 9, Z_DEFAULT_STRATEGY);
    ASSERT_EQ((dynamic[2] >> 1) & 3, 2);
    struct Case {
        Bytes stream;
        int32_t failAt;   // counted from the first call of the decode
    } cases[] = {{dynamic, 7}, {dynamic, 8}, {dynamic, 9}};
    for (const Case& c : cases) {
        InflateStream z{};
        ASSERT_EQ(InflateCreate(&z), 0);
        Bytes out(10000);
        InflateSetOutput(&z, out.data(), static_cast<int32_t>(out.size()));
        InflateSetInput(&z, c.stream.data(), static_cast<int32_t>(c.stream.size()));
        MemTestFailAfter(c.failAt);
        EXPECT_EQ(InflateDecode(z.state), kInflateErrorMemory) << c.failAt;
        MemTestFailAfter(0);
        EXPECT_EQ(InflateRun(&z), kInflateErrorMemory);
        InflateFree(&z);
    }
}

}  // namespace
