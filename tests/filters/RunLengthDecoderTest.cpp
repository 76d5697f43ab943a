// RunLength: a run cut by the room of a call, read errors that lose nothing.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "DecoderFixture.h"
#include "zampdf.h"

namespace {

using namespace decodertest;

TEST_F(StreamFixture, RunLengthCutByTheRoomContinuesInTheNextCall) {
    // Length byte 2 means three literal bytes, FE means 257 - 254 = 3 copies of D, and 80 ends the
    // data. The literals are split because a hex escape would take the letters after it as digits.
    // Room for 4 holds ABC and one D, leaving two copies.
    open(B("\x02" "ABC\xFE" "D\x80"));
    uint8_t out[8];
    ASSERT_EQ(m_runLength.decode(m_input, out, 4), 4);
    EXPECT_EQ(std::string(out, out + 4), "ABCD");
    ASSERT_EQ(m_runLength.decode(m_input, out, 8), 2);
    EXPECT_EQ(std::string(out, out + 2), "DD");
    EXPECT_EQ(m_input.remaining(), 0) << "the end code ends the data";
}

TEST_F(StreamFixture, ReadErrorsLoseNothing) {
    // Long enough for several windows; every read of the file fails once in turn.
    Bytes plain(5000);
    std::mt19937 random(5);
    for (auto& b : plain) b = static_cast<uint8_t>(random());
    Bytes encoded;
    for (size_t i = 0; i < plain.size(); i += 100) {
        // A length byte of 99 announces 100 literal bytes.
        encoded.push_back(99);
        encoded.insert(encoded.end(), plain.begin() + static_cast<long>(i), plain.begin() + static_cast<long>(i + 100));
    }
    encoded.push_back(128);
    for (int failAt = 1; failAt <= 12; ++failAt) {
        SCOPED_TRACE(failAt);
        open(encoded);
        testio::FailReadAt(failAt);
        Bytes out;
        uint8_t piece[777];
        int errors = 0;
        // The guard ends the loop if decoding stops advancing; the comparison below then fails
        // instead of the test hanging.
        for (int guard = 0; guard < 1000 && m_input.remaining() > 0; ++guard) {
            int32_t got = m_runLength.decode(m_input, piece, sizeof piece);
            if (got < 0) {
                EXPECT_EQ(got, ZAMPDF_ERR_READ);
                ++errors;
                continue;
            }
            out.insert(out.end(), piece, piece + got);
        }
        // Not exactly one, so that a failAt beyond the last read passes too.
        EXPECT_LE(errors, 1);
        EXPECT_EQ(out, plain);
    }
}

}  // namespace
