// The bytes a string stands for: hexadecimal digits decoded (whitespace, an odd last digit,
// characters that are no digits), literal escapes interpreted.
#include <gtest/gtest.h>

#include <string>

#include "pdf/PdfObjects.h"
#include "pdf/PdfStringValue.h"

namespace {

TEST(PdfStringValue, HexStringsDecodeTwoDigitsAByteSkippingWhitespace) {
    struct Case {
        std::string text;
        std::string bytes;
    } cases[] = {
        {"48656C6C6F", "Hello"},
        {"4 8 6", "\x48\x60"},  // the odd last digit is followed by 0
        {"41 ", "A"},
        {"", ""},
        {" \n\r\t\f", ""},
        {"ff00Aa", std::string("\xff\x00\xaa", 3)},
        {"4\n1", "A"},
        // Not rejected: 'g' counts with its own code, 103 * 16 + 0, kept to a byte.
        {"g0", "\x70"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HexStringBytes(c.text), c.bytes) << c.text;
        PdfString string(c.text, 1);
        EXPECT_EQ(StringBytes(string), c.bytes) << c.text;
        EXPECT_EQ(string.getText(), c.text);
    }
}

TEST(PdfStringValue, LiteralStringsAreNotReadAsHexDigits) {
    const struct {
        std::string text;
        std::string bytes;
    } cases[] = {
        {"48656C6C6F", "48656C6C6F"},
        {"a\\)b\\n", "a)b\n"},
    };
    for (const auto& c : cases) {
        PdfString string(c.text, 0);
        EXPECT_EQ(StringBytes(string), c.bytes) << c.text;
        EXPECT_EQ(string.getText(), c.text);
    }
}

}  // namespace
