// ASCIIHex: digits and whitespace, the end marker, the count of the bytes read, decryption as
// the bytes arrive, data missing from the file.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "DecoderFixture.h"
#include "support/Rc4.h"
#include "zampdf.h"

namespace {

using namespace decodertest;

TEST(HexDigitValue, DigitsAndOtherBytes) {
    EXPECT_EQ(HexDigitValue('0'), 0);
    EXPECT_EQ(HexDigitValue('9'), 9);
    EXPECT_EQ(HexDigitValue('a'), 10);
    EXPECT_EQ(HexDigitValue('F'), 15);
    EXPECT_EQ(HexDigitValue('G'), 'G');
}

TEST_F(StreamFixture, HexCountsEveryByteItReads) {
    // 20 encoded bytes holding 8 bytes and '>': one call gives 8 and consumes all 20.
    Bytes encoded = B("0102030405060708>   ");
    ASSERT_EQ(encoded.size(), 20u);
    open(encoded);
    uint8_t out[100];
    EXPECT_EQ(m_hex.decode(m_input, out, 20), 8);
    EXPECT_EQ(m_input.remaining(), 0);
    EXPECT_EQ(out[7], 8);
}

TEST_F(StreamFixture, EncodedBytesAreDecryptedAsTheyArrive) {
    // A keystream that depends on every byte before it: a byte decrypted twice or skipped shows.
    const uint8_t key[5] = {1, 2, 3, 4, 5};
    Bytes plain = B("0102030405060708090A0B0C0D0E0F>");
    Bytes stored = plain;
    Rc4State encrypt;
    Rc4Init(&encrypt, key, sizeof key);
    Rc4Crypt(&encrypt, stored.data(), stored.size());
    ObjectCipher cipher = ObjectCipher::rc4(key, sizeof key);
    m_cipher = &cipher;
    open(stored);
    Bytes out;
    uint8_t piece[3];
    while (m_input.remaining() > 0) {
        int32_t got = m_hex.decode(m_input, piece, 3);
        ASSERT_GE(got, 0);
        out.insert(out.end(), piece, piece + got);
    }
    EXPECT_EQ(out, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
}

TEST_F(StreamFixture, DataPastTheEndOfTheFileIsAnError) {
    open(B("0102"), 5000);  // a /Length past the end of the file
    uint8_t out[4000];
    int32_t got = m_hex.decode(m_input, out, sizeof out);
    EXPECT_EQ(got, ZAMPDF_ERR_SHORT_READ);
}

}  // namespace
