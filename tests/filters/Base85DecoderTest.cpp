// ASCII85: a decoded group delivered across calls of any size.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "DecoderFixture.h"
#include "zampdf.h"

namespace {

using namespace decodertest;

TEST_F(StreamFixture, Base85DeliversAGroupAcrossCallsOfOneByte) {
    int32_t error = 0;
    std::mt19937 ones(1);
    Bytes out = stream(Kind::kBase85, B("FCfN8FC"), &ones, 1, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(out, (Bytes{'t', 'e', 's', 't', 't'})) << "a last group of two digits gives one byte";
}

}  // namespace
