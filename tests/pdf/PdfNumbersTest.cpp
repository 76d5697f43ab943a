// The readers of numbers: the whole text an integer (with or without a sign, within 31 bits of
// magnitude), a 32-bit field given signed or unsigned, a PDF number or one of the C library's
// forms, the leading integer of any text; every rule from both sides, and objects of other
// classes refused.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "pdf/PdfNumbers.h"
#include "pdf/PdfObjects.h"

namespace {

constexpr int32_t kUntouched = 424242;

struct IntegerCase {
    std::string text;
    bool signedRead;    // ReadInteger with kSignAllowed
    bool digitsRead;    // ReadInteger with kDigitsOnly
    int32_t value;      // when read
};

const IntegerCase kIntegerCases[] = {
    {"0", true, true, 0},
    {"7", true, true, 7},
    {"007", true, true, 7},                // leading zeros are digits
    {"+7", true, false, 7},
    {"-7", true, false, -7},
    {"-0", true, false, 0},
    {"+", false, false, 0},
    {"-", false, false, 0},
    {"", false, false, 0},
    {"2147483647", true, true, 2147483647},
    {"-2147483647", true, false, -2147483647},
    {"2147483648", false, false, 0},       // 2^31
    {"-2147483648", false, false, 0},      // the magnitude is what is bounded
    {"0000000002147483647", true, true, 2147483647},
    {"99999999999999999999", false, false, 0},
    {"1.0", false, false, 0},              // no fractions
    {"1.", false, false, 0},
    {".5", false, false, 0},
    {"1e3", false, false, 0},              // no exponent
    {" 1", false, false, 0},               // the whole text, no spaces
    {"1 ", false, false, 0},
    {"12a", false, false, 0},
    {"--1", false, false, 0},
    {"+-1", false, false, 0},
    {"R", false, false, 0},
};

TEST(PdfNumbers, IntegersAreTheWholeTextWithinThirtyOneBits) {
    for (const IntegerCase& c : kIntegerCases) {
        int32_t value = kUntouched;
        EXPECT_EQ(ReadInteger(c.text, value), c.signedRead) << c.text;
        EXPECT_EQ(value, c.signedRead ? c.value : kUntouched) << c.text;
        value = kUntouched;
        EXPECT_EQ(ReadInteger(c.text, value, kDigitsOnly), c.digitsRead) << c.text;
        EXPECT_EQ(value, c.digitsRead ? c.value : kUntouched) << c.text;
        // A value object of that text reads the same.
        PdfValue object(c.text);
        value = kUntouched;
        EXPECT_EQ(ReadInteger(&object, value), c.signedRead) << c.text;
        EXPECT_EQ(value, c.signedRead ? c.value : kUntouched) << c.text;
    }
}

TEST(PdfNumbers, ALeadingIntegerTakesTheDigitsTheTextBeginsWithAndSaturates) {
    const struct {
        std::string text;
        int32_t value;
    } cases[] = {
        {"12.7", 12},          {"3.9", 3},
        {"-3", -3},            {"+7", 7},
        {"007", 7},            {"R", 0},
        {"", 0},               {"-", 0},
        {" \t\n\v\f\r12", 12}, {"\x01" "12", 0},  // whitespace is space and TAB to CR only
        {"12 34", 12},         {"1e3", 1},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},           // 2^31 saturates
        {"99999999999999999999", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"-2147483649", -2147483647 - 1},
        {"-99999999999999999999", -2147483647 - 1},
    };
    for (const auto& c : cases) EXPECT_EQ(LeadingInteger(c.text), c.value) << c.text;
}

TEST(PdfNumbers, AnIntegerOfABytesRangeEndsWithTheRange) {
    const char text[] = "12345 67";
    int32_t value = kUntouched;
    EXPECT_TRUE(ReadInteger(text, 5, value, kDigitsOnly));
    EXPECT_EQ(value, 12345);
    EXPECT_TRUE(ReadInteger(text, 2, value, kDigitsOnly));
    EXPECT_EQ(value, 12);
    value = kUntouched;
    EXPECT_FALSE(ReadInteger(text, 6, value, kDigitsOnly));  // the space is inside the range
    EXPECT_FALSE(ReadInteger(text, 0, value));
    EXPECT_EQ(value, kUntouched);
}

TEST(PdfNumbers, BitFieldsAreSignedOrUnsignedWithinThirtyTwoBits) {
    const struct {
        std::string text;
        bool read;
        uint32_t bits;
    } cases[] = {
        {"-4", true, 0xFFFFFFFCu},
        {"4294967292", true, 0xFFFFFFFCu},     // the same bits written unsigned
        {"+4", true, 4},
        {"0", true, 0},
        {"2147483648", true, 0x80000000u},
        {"-2147483648", true, 0x80000000u},
        {"4294967295", true, 0xFFFFFFFFu},
        {"-4294967295", true, 1},
        {"4294967296", false, 0},              // 2^32
        {"-4294967296", false, 0},
        {"-3904.0", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"1e3", false, 0},
    };
    for (const auto& c : cases) {
        PdfValue object(c.text);
        uint32_t bits = 77;
        EXPECT_EQ(ReadIntegerBits(&object, bits), c.read) << c.text;
        EXPECT_EQ(bits, c.read ? c.bits : 77u) << c.text;
    }
}

struct NumberCase {
    std::string text;
    bool pdfRead;      // kPdfNumberForm
    bool libraryRead;  // kLibraryNumberForm
    double value;      // when read
};

const NumberCase kNumberCases[] = {
    {"612", true, true, 612},
    {"-0.5", true, true, -0.5},
    {"+.5", true, true, 0.5},
    {".5", true, true, 0.5},
    {"3.", true, true, 3},
    {"007.25", true, true, 7.25},
    {"-0", true, true, 0},
    {"595.28", true, true, 595.28},
    {"", false, false, 0},
    {".", false, false, 0},
    {"-", false, false, 0},
    {"+.", false, false, 0},
    {"1.2.3", false, false, 0},
    {"--1", false, false, 0},
    {"1-", false, false, 0},
    {"12a", false, false, 0},
    {" 1", false, true, 1},       // the library skips leading spaces; PDF has none in a token
    {"1 ", false, false, 0},
    {"1e3", false, true, 1000},   // exponents: not PDF, read by the library
    {"1.0E-4", false, true, 1.0e-4},
    {"1e999", false, false, 0},   // not finite
    {"inf", false, false, 0},
    {"nan", false, false, 0},
    {"true", false, false, 0},
};

TEST(PdfNumbers, NumbersOfThePdfFormAndOfTheLibrarysForms) {
    for (const NumberCase& c : kNumberCases) {
        double value = -77;
        EXPECT_EQ(ReadNumber(c.text, value), c.pdfRead) << c.text;
        if (c.pdfRead) {
            EXPECT_NEAR(value, c.value, 1e-12) << c.text;
        } else {
            EXPECT_EQ(value, -77) << c.text;
        }
        value = -77;
        EXPECT_EQ(ReadNumber(c.text, value, kLibraryNumberForm), c.libraryRead) << c.text;
        if (c.libraryRead) {
            EXPECT_EQ(value, std::strtod(c.text.c_str(), nullptr)) << c.text;
            EXPECT_NEAR(value, c.value, 1e-12) << c.text;
        } else {
            EXPECT_EQ(value, -77) << c.text;
        }
    }
}

TEST(PdfNumbers, APdfNumberIsSummedDigitByDigitNotRoundedFromTheWholeText) {
    // 0.5805 summed as 5/10 + 8/100 + 0/1000 + 5/10000 (each tenth reached by division) lies
    // below the half thousandth where the correctly rounded double lies above it: boxes kept in
    // thousandths of a point keep the value they had.
    double summed = 0;
    ASSERT_TRUE(ReadNumber("0.5805", summed));
    EXPECT_EQ(static_cast<int32_t>(summed * 1000 + 0.5), 580);
    double rounded = 0;
    ASSERT_TRUE(ReadNumber("0.5805", rounded, kLibraryNumberForm));
    EXPECT_EQ(static_cast<int32_t>(rounded * 1000 + 0.5), 581);
    // Whole numbers are exact either way.
    ASSERT_TRUE(ReadNumber("612", summed));
    EXPECT_EQ(summed, 612.0);
}

TEST(PdfNumbers, OnlyValueObjectsAreRead) {
    PdfName name("/7");
    PdfString string("7");
    PdfReference reference(7);
    PdfNullObject null(7);
    const PdfObject* others[] = {nullptr, &name, &string, &reference, &null};
    for (const PdfObject* object : others) {
        int32_t integer = kUntouched;
        uint32_t bits = 77;
        double number = -77;
        EXPECT_FALSE(ReadInteger(object, integer));
        EXPECT_FALSE(ReadIntegerBits(object, bits));
        EXPECT_FALSE(ReadNumber(object, number));
        EXPECT_FALSE(ReadNumber(object, number, kLibraryNumberForm));
        EXPECT_EQ(integer, kUntouched);
        EXPECT_EQ(bits, 77u);
        EXPECT_EQ(number, -77);
    }
}

}  // namespace
