// The tokenizer: token kinds and texts, comments, the end of the input, and FindText.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "pdf/PdfDataBuffer.h"
#include "pdf/PdfFileBuffer.h"
#include "pdf/PdfTokenizer.h"
#include "testkit/SampleData.h"
#include "tests/pdf/PdfTestSupport.h"

namespace {

using Tokens = std::vector<std::pair<std::string, int32_t>>;

struct TokenCase {
    std::string input;
    Tokens tokens;      // read in this order, then nextToken fails
    std::string left;   // the buffer's front afterwards (up to 8 bytes): nothing consumed after the last token
    std::string leftInFile = "=";  // when it differs for a file buffer
};

const TokenCase kTokenCases[] = {
    {"12 0 R\n", {{"12", 1}, {"0", 1}, {"R", 1}}, "\n"},
    {"<< ", {{"<<", 5}}, " "},
    {"<4F>", {{"<", 2}, {"4F", 1}}, ">"},  // a delimiter ending the input is no token
    {"/Type ", {{"/", 3}, {"Type", 1}}, " "},
    {"[1]>> ", {{"[", 4}, {"1", 1}, {"]", 4}, {">>", 5}}, " "},
    {"(x) ", {{"(", 2}, {"x", 1}, {")", 2}}, " "},
    {"> ", {{">", 2}}, " "},
    {"a % comment\nb ", {{"a", 1}, {"b", 1}}, " "},
    // One comment per token: a second comment line right behind the first is a regular token.
    {"% one\n% two\nc ", {{"%", 1}, {"two", 1}, {"c", 1}}, " "},
    {"12%x ", {{"12%x", 1}}, " "},
    {std::string("a\0b ", 4), {{"a", 1}, {"b", 1}}, " "},
    {"a\tb\fc\rd ", {{"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}}, " "},
    // "<<" ends the input: memory cannot consume its last byte, a file moves past it.
    {"obj<<", {{"obj", 1}}, "<<", ""},
    {"12", {}, "12"},  // a regular token must be followed by a byte
    {"{ ", {}, "{ "},
    {"a } ", {{"a", 1}}, "} "},
    {"(", {}, "("},
    {"  \n ", {}, "  \n "},
    {"% only a comment", {}, "% only a"},
};

void RunTokens(PdfTokenizer& parser, const TokenCase& c, bool inFile) {
    const char* where = inFile ? "file" : "memory";
    Tokens read;
    while (parser.nextToken()) read.emplace_back(parser.getToken(), parser.getKind());
    EXPECT_EQ(read, c.tokens) << where << ": " << c.input;
    std::string left;
    PdfBuffer* buffer = parser.getBuffer();
    for (uint32_t i = 0; i < 8 && buffer->has(i); ++i) left.push_back(static_cast<char>(*buffer->at(i)));
    EXPECT_EQ(left, inFile && c.leftInFile != "=" ? c.leftInFile : c.left) << where << ": " << c.input;
}

TEST(PdfTokenizer, KindsAndTextsOfTokensAreTheSameOverMemoryAndOverAFile) {
    for (const TokenCase& c : kTokenCases) {
        PdfTokenizer memory;
        memory.setBuffer(new PdfDataBuffer(c.input.data(), static_cast<uint32_t>(c.input.size()), 0));
        RunTokens(memory, c, false);

        pdftest::TestFile file;
        int32_t offset = file.raw(c.input);
        file.open();
        PdfTokenizer parser;
        parser.setBuffer(new PdfFileBuffer(&file->file(), offset));
        RunTokens(parser, c, true);
    }
}

// An I/O table that gives one byte per read: a file buffer over it never holds the byte behind a
// token before it steps there, so every token takes the reading that refills as it goes, while a
// memory buffer holds everything at once.
IOReadFn g_wholeRead = nullptr;
int32_t ReadOneByte(int32_t handle, void* buffer, int32_t count) {
    return g_wholeRead(handle, buffer, count < 1 ? count : 1);
}

TEST(PdfTokenizer, SeededTokenSoupReadsAlikeHeldAndRefilledByteByByte) {
    const char* const pieces[] = {"12", "0", "R", "-3.5", "obj", "endobj", "<<", ">>", "[", "]", "<", ">", "(", ")",
                                  "/", "/Name", "/A#20b", "%c\n", "%\r", " ", "  ", "\n", "\r\n", "\t", "\f",
                                  "x%y", "1 0 R", "<4F>"};
    sampledata::SeededSequence sequence(20270102);
    for (int round = 0; round < 40; ++round) {
        std::string input;
        for (int i = 0; i < 300; ++i) {
            const uint32_t r = sequence.next() >> 8;
            input += pieces[r % (sizeof(pieces) / sizeof(pieces[0]))];
            if (r % 7 == 0) input += ' ';
            if (r % 97 == 0) input += std::string(1, '\0');
        }
        input += " end ";

        struct Read {
            std::string token;
            int32_t kind;
            int32_t position;
        };
        auto readAll = [](PdfTokenizer& parser, int32_t base) {
            std::vector<Read> read;
            while (parser.nextToken())
                read.push_back({parser.getToken(), parser.getKind(), parser.getBuffer()->getPosition() - base});
            return read;
        };
        PdfTokenizer memory;
        memory.setBuffer(new PdfDataBuffer(input.data(), static_cast<uint32_t>(input.size()), 0));
        const std::vector<Read> held = readAll(memory, 0);

        pdftest::TestFile file;
        const int32_t offset = file.raw(input);
        file.open();
        IOFuncs table = testio::Table();
        g_wholeRead = table.Read;
        table.Read = ReadOneByte;
        PdfDocument document(&table);
        document.file().setHandle(file->file().handle());
        PdfTokenizer parser;
        parser.setBuffer(new PdfFileBuffer(&document.file(), offset));
        const std::vector<Read> refilled = readAll(parser, offset);

        ASSERT_GT(held.size(), 200u) << round;
        ASSERT_EQ(held.size(), refilled.size()) << round;
        for (size_t i = 0; i < held.size(); ++i) {
            ASSERT_EQ(held[i].token, refilled[i].token) << round << " token " << i;
            ASSERT_EQ(held[i].kind, refilled[i].kind) << round << " token " << i;
            ASSERT_EQ(held[i].position, refilled[i].position) << round << " token " << i;
        }
        EXPECT_EQ(held.back().token, "end") << round;
    }
}

TEST(PdfTokenizer, EachTokenIsConsumedSoThePositionTellsWhereInputStarts) {
    pdftest::TestFile file;
    // A long token straddling the first 512-byte step.
    std::string longToken(600, 'k');
    int32_t offset = file.raw("  /Name " + longToken + " << >>\n");
    file.open();
    PdfTokenizer parser;
    parser.setBuffer(new PdfFileBuffer(&file->file(), offset));
    ASSERT_TRUE(parser.nextToken());
    EXPECT_EQ(parser.getBuffer()->getPosition(), offset + 3);
    ASSERT_TRUE(parser.nextToken());
    EXPECT_EQ(parser.getToken(), "Name");
    ASSERT_TRUE(parser.nextToken());
    EXPECT_EQ(parser.getToken(), longToken);
    EXPECT_EQ(parser.getBuffer()->getPosition(), offset + 8 + 600);
    ASSERT_TRUE(parser.nextToken());
    ASSERT_TRUE(parser.nextToken());
    EXPECT_EQ(parser.getKind(), kPdfTokenDictionary);
    EXPECT_EQ(parser.getToken(), ">>");
    EXPECT_FALSE(parser.nextToken());
}

TEST(PdfTokenizer, AFailedTokenKeepsWhatItCouldRead) {
    // A keyword ending the input is not a token, but its text is left for the caller.
    const std::string input = "Q EI";
    PdfTokenizer parser;
    parser.setBuffer(new PdfDataBuffer(input.data(), 4, 0));
    ASSERT_TRUE(parser.nextToken());
    EXPECT_FALSE(parser.nextToken());
    EXPECT_EQ(parser.getToken(), "EI");
    EXPECT_EQ(parser.getKind(), kPdfTokenNone);
    // Failing on the end of the input alone keeps the previous token.
    const std::string tail = "x ";
    PdfTokenizer other;
    other.setBuffer(new PdfDataBuffer(tail.data(), 2, 0));
    ASSERT_TRUE(other.nextToken());
    EXPECT_FALSE(other.nextToken());
    EXPECT_EQ(other.getToken(), "x");
    EXPECT_EQ(other.getKind(), kPdfTokenRegular);

    // A copy keeps token and kind but has no buffer.
    PdfTokenizer copy(other);
    EXPECT_EQ(copy.getToken(), "x");
    EXPECT_EQ(copy.getKind(), kPdfTokenRegular);
    EXPECT_DEATH(copy.getBuffer(), "assertion failed: m_buffer, file PdfTokenizer.cpp");
}

TEST(PdfTokenizer, SixWhitespaceBytesNineDelimitersAndALookAheadThatConsumesNothing) {
    for (int c = 0; c < 256; ++c) {
        bool white = c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == 0;
        bool delimiter = c != 0 && std::strchr("()<>[]{}/", c) != nullptr;
        EXPECT_EQ(PdfTokenizer::isWhitespace(static_cast<uint8_t>(c)), white) << c;
        EXPECT_EQ(PdfTokenizer::isDelimiter(static_cast<uint8_t>(c)), delimiter) << c;
    }
    EXPECT_FALSE(PdfTokenizer::isDelimiter('%'));
    EXPECT_TRUE(PdfTokenizer::isCommentStart('%'));

    const std::string input = "  ab/cd ef%gh\r(";
    PdfTokenizer parser;
    parser.setBuffer(new PdfDataBuffer(input.data(), static_cast<uint32_t>(input.size()), 0));
    PdfBufferIterator it = parser.getBuffer()->begin();
    ASSERT_TRUE(parser.readRegular(it));
    EXPECT_EQ(it.index(), 4u);  // stops at the delimiter
    ASSERT_TRUE(parser.skipToWhitespace(it));
    EXPECT_EQ(it.index(), 7u);  // delimiters do not stop it
    ASSERT_TRUE(parser.skipWhitespace(it));
    EXPECT_EQ(it.index(), 8u);
    ASSERT_TRUE(parser.skipComment(it));
    EXPECT_EQ(it.index(), 13u);
    // Look-ahead consumes nothing; running off the end is false.
    EXPECT_EQ(parser.getBuffer()->getPosition(), 0);
    ++it;
    EXPECT_FALSE(parser.skipComment(it));
    EXPECT_FALSE(parser.skipWhitespace(it));
}

TEST(PdfTokenizer, FindTextFindsOnlyOccurrencesWhollyInsideTheBytes) {
    const std::string data = "abc startxre startxref\n12";
    struct Case {
        size_t length;
        const char* text;
        long at;  // -1: not found
    } cases[] = {
        {data.size(), "startxref", 13}, {data.size(), "12", 23}, {22, "startxref", 13},
        {21, "startxref", -1},  // cut by the end of the bytes
        {data.size(), "trailer", -1},   {0, "a", -1},           {data.size(), "a", 0},
    };
    for (const Case& c : cases) {
        const char* found = FindText(data.data(), c.length, c.text);
        EXPECT_EQ(found ? found - data.data() : -1, c.at) << c.text << " in " << c.length;
    }
}

}  // namespace
