// The driver's use of the LZW library: loading it at run time (a failure remembered) and the
// memory decoder, which feeds data and output of any size through the library's 16-bit windows.
#include <gtest/gtest.h>

#include "platform/Module.h"
#include "filters/LzwDecoder.h"
#include "testkit/LzwEncoder.h"
#include "testkit/SampleData.h"
#include "zampdf.h"

namespace {

using Bytes = std::vector<uint8_t>;

class LzwLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        ReleaseLzwLibrary();
        platform::ModuleClearOverrides();
        platform::ModuleOverride("zamlzwn", ZAMPDF_LIB_DIR "/libzamlzwn.so");
    }
    void TearDown() override {
        ReleaseLzwLibrary();
        platform::ModuleClearOverrides();
    }
};

TEST_F(LzwLibrary, DataAndOutputBeyond64KiBDecodeWhole) {
    // Sizes just past the 16-bit limits, and far past them.
    for (size_t size : {size_t(65536), size_t(65537), size_t(1000000)}) {
        SCOPED_TRACE(size);
        Bytes data = sampledata::RandomBytes(size);
        Bytes encoded = lzwtest::Encode(data);
        ASSERT_GT(encoded.size(), size_t(65536));
        Bytes out(size + 100);
        int32_t produced = -1;
        EXPECT_EQ(LzwDecode(encoded.data(), static_cast<int32_t>(encoded.size()), out.data(),
                                  static_cast<int32_t>(out.size()), &produced), 0);
        ASSERT_EQ(produced, static_cast<int32_t>(size));
        out.resize(size);
        EXPECT_EQ(out, data);
    }
}

TEST_F(LzwLibrary, OutputStopsAtTheCapacity) {
    Bytes data = sampledata::Text(200000);
    Bytes encoded = lzwtest::Encode(data);
    for (int32_t capacity : {0, 1, 65535, 65536, 131073}) {
        SCOPED_TRACE(capacity);
        Bytes out(static_cast<size_t>(capacity) + 16, 0xEE);
        int32_t produced = -1;
        EXPECT_EQ(LzwDecode(encoded.data(), static_cast<int32_t>(encoded.size()), out.data(), capacity,
                                  &produced), 0);
        EXPECT_EQ(produced, capacity);
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + capacity, data.begin()));
        for (size_t i = static_cast<size_t>(capacity); i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << i;
    }
}

TEST_F(LzwLibrary, DataTheDecoderRejectsIs4453) {
    lzwtest::BitWriter writer;
    writer.put(256, 9);
    writer.put(300, 9);
    Bytes encoded = writer.finish();
    uint8_t out[16];
    int32_t produced = 7;
    EXPECT_EQ(LzwDecode(encoded.data(), static_cast<int32_t>(encoded.size()), out, 16, &produced),
              ZAMPDF_ERR_FORMAT);
    EXPECT_EQ(produced, 0);
}

TEST_F(LzwLibrary, MissingLibraryIs15303AndIsLookedForOnce) {
    platform::ModuleOverride("zamlzwn", nullptr);
    Bytes encoded = lzwtest::Encode(Bytes{1, 2, 3});
    uint8_t out[16];
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(LzwDecode(encoded.data(), static_cast<int32_t>(encoded.size()), out, 16, nullptr),
                  ZAMPDF_ERR_NO_LZW);
    }
    EXPECT_EQ(platform::ModuleLoadAttempts("zamlzwn"), 1);
    EXPECT_EQ(LoadLzwLibrary(), -1);

    // Once released, the failure is forgotten and the library is looked for again.
    ReleaseLzwLibrary();
    platform::ModuleOverride("zamlzwn", ZAMPDF_LIB_DIR "/libzamlzwn.so");
    int32_t produced = 0;
    EXPECT_EQ(LzwDecode(encoded.data(), static_cast<int32_t>(encoded.size()), out, 16, &produced), 0);
    EXPECT_EQ(produced, 3);
}

TEST_F(LzwLibrary, LibraryWithoutTheEntryPointsIsNotUsed) {
    // The RAM-disk library loads but has none of the five entry points.
    platform::ModuleOverride("zamlzwn", ZAMPDF_LIB_DIR "/libzamramn.so");
    EXPECT_EQ(LoadLzwLibrary(), -1);
    EXPECT_EQ(LoadLzwLibrary(), -1);
    EXPECT_EQ(platform::ModuleLoadAttempts("zamlzwn"), 1);
}

}  // namespace
