// Password text: SASLprep against the examples of RFC 4013 and the normalisation it brings
// (composed and decomposed accents alike), and Latin-1 letters as PDFDocEncoding bytes.
#include <gtest/gtest.h>

#include <string>

#include "support/PasswordText.h"

namespace {

// Each row gives one input to SaslPrepPassword. The returned flag is checked for every row, the
// prepared text only where the input is accepted; for a refused row the output has to be empty.
TEST(SaslPrep, MapsNormalisesAndRefusesAsTheProfileSays) {
    // A hex escape takes in every hex digit that follows it, so a literal such as "a\xC2\xA0" "b"
    // is split in two; joined, the b would become part of the escape.
    const struct {
        const char* what;
        std::string input;
        bool accepted;
        std::string prepared;
    } cases[] = {
        {"soft hyphen mapped to nothing", "I\xC2\xAD" "X", true, "IX"},
        {"plain text kept", "user", true, "user"},
        {"case kept", "USER", true, "USER"},
        {"feminine ordinal to a", "\xC2\xAA", true, "a"},
        {"roman numeral nine to IX", "\xE2\x85\xA8", true, "IX"},
        {"no-break space to space", "a\xC2\xA0" "b", true, "a b"},
        {"decomposed e acute composed", "e\xCC\x81", true, "\xC3\xA9"},
        {"composed e acute kept", "\xC3\xA9", true, "\xC3\xA9"},
        {"control character refused", "\x07", false, ""},
        {"right-to-left then a digit refused", "\xD8\xA7" "1", false, ""},
        {"bytes that are not UTF-8 refused", "\xFF", false, ""},
    };
    for (const auto& c : cases) {
        // The output starts with old text in it, so a refusal that left the string alone would
        // fail the check for emptiness.
        std::string prepared = "stale";
        EXPECT_EQ(SaslPrepPassword(c.input, prepared), c.accepted) << c.what;
        if (c.accepted) EXPECT_EQ(prepared, c.prepared) << c.what;
        else EXPECT_TRUE(prepared.empty()) << c.what;
    }
}

// The letter U+00E4 comes in as C3 A4 and goes out as E4: the low two bits of C3 give C0, the low
// six of A4 give 24. A false result does not by itself mean bad input, since plain ASCII gives it
// too.
TEST(LatinPassword, LettersOfLatin1BecomeOneByteEachAndNothingElseConverts) {
    const struct {
        const char* what;
        std::string input;
        bool converted;
        std::string bytes;
    } cases[] = {
        {"accented letters", "p\xC3\xA4ss\xC3\xB6" "r", true, "p\xE4ss\xF6r"},
        {"first and last letters", "\xC2\xA1\xC3\xBF", true, "\xA1\xFF"},
        {"ASCII alone is already its bytes", "password", false, ""},
        {"the euro sign is outside Latin-1", "\xE2\x82\xAC", false, ""},
        {"the soft hyphen has no PDFDocEncoding byte", "a\xC2\xAD", false, ""},
        {"no-break space", "\xC2\xA0", false, ""},
        {"a C1 control", "\xC2\x85", false, ""},
        {"a cut sequence", "a\xC3", false, ""},
        {"a lead without its continuation", "\xC3" "a", false, ""},
    };
    for (const auto& c : cases) {
        std::string bytes = "stale";
        EXPECT_EQ(LatinPasswordToPdfDoc(c.input, bytes), c.converted) << c.what;
        // Compared for both outcomes: a row that does not convert expects an empty string, so the
        // old text must be cleared then as well.
        EXPECT_EQ(bytes, c.bytes) << c.what;
    }
}

TEST(WipeText, EmptiesTheString) {
    std::string secret = "a secret of some length, beyond the short-string buffer";
    WipeText(secret);
    EXPECT_TRUE(secret.empty());
}

}  // namespace
