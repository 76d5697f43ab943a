// Content streams decoded into a page's buffers: every chain of the filters the driver decodes
// (Flate and LZW with their predictors, the text encodings, RunLength), stored bytes as they
// are, image codecs and unknown filters refused, content that fills its buffer refused.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "support/Memory.h"
#include "pdf/PdfObjects.h"
#include "pdf/PdfObjectsParser.h"
#include "platform/Module.h"
#include "reader/ContentDecoder.h"
#include "filters/LzwDecoder.h"
#include "testkit/LzwEncoder.h"
#include "testkit/SampleData.h"
#include "testkit/StreamEncodings.h"
#include "tests/pdf/PdfTestSupport.h"
#include "testkit/ZlibData.h"
#include "zampdf.h"

namespace {

using zlibdata::Zlib;

std::string Lzw(const std::string& data) {
    auto encoded = lzwtest::Encode(lzwtest::Bytes(data.begin(), data.end()));
    return std::string(encoded.begin(), encoded.end());
}

class ContentDecoder : public ::testing::Test {
protected:
    void SetUp() override {
        ReleaseLzwLibrary();
        platform::ModuleOverride("zamlzwn", ZAMPDF_LIB_DIR "/libzamlzwn.so");
        m_page.document = &m_document;
    }
    void TearDown() override {
        if (m_page.reading.contentRaw) MemFree(m_page.reading.contentRaw);
        if (m_page.reading.contentData) MemFree(m_page.reading.contentData);
        ReleaseLzwLibrary();
        platform::ModuleClearOverrides();
    }

    // Object 1 is a stream with the dictionary entries and data given; decodes it.
    int32_t decode(const std::string& entries, const std::string& data) {
        m_file.object(1, "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                            "\nendstream");
        m_file.open();
        m_document.pdfDocument = &m_file.document();
        m_document.fileLength = static_cast<int32_t>(m_file.body().size());
        PdfObjectsParser parser(&m_file.document());
        PdfObject* object = parser.resolve(1);
        EXPECT_EQ(object->getType(), kPdfTypeStream);
        if (object->getType() != kPdfTypeStream) return 1;
        return DecodeContent(&m_page, *static_cast<PdfStream*>(object), ObjectCipher());
    }
    std::string content() const {
        return std::string(reinterpret_cast<const char*>(m_page.reading.contentData), static_cast<size_t>(m_page.reading.contentLength));
    }

    pdftest::TestFile m_file;
    ZamPdfDoc m_document{};
    ZamPdfPage m_page{};
};

const std::string kContent = "q 612 0 0 792 0 0 cm /Im1 Do Q\n";

TEST_F(ContentDecoder, FlateContentIsInflated) {
    ASSERT_EQ(decode("/Filter /FlateDecode", Zlib(kContent)), 0);
    EXPECT_EQ(content(), kContent);
    EXPECT_TRUE(m_page.reading.contentInMemory);
}

TEST_F(ContentDecoder, OneFilterInAnArrayIsThatFilter) {
    ASSERT_EQ(decode("/Filter [/FlateDecode]", Zlib(kContent)), 0);
    EXPECT_EQ(content(), kContent);
}

TEST_F(ContentDecoder, LzwContentOfAnySize) {
    auto text = sampledata::Text(300000);
    std::string big(text.begin(), text.end());
    ASSERT_EQ(decode("/Filter /LZWDecode", Lzw(big)), 0);
    EXPECT_EQ(content(), big) << "content beyond 64 KiB decodes whole";
}

TEST_F(ContentDecoder, StoredContentAsItIs) {
    ASSERT_EQ(decode("", kContent), 0);
    EXPECT_EQ(content(), kContent);
    EXPECT_FALSE(m_page.reading.contentInMemory);
}

// Content as producers write it through a chain: reportlab's ASCII85 over Flate, and the other
// stages the driver decodes, in the order the /Filter array lists them.
TEST_F(ContentDecoder, EveryChainOfKnownFiltersIsDecodedWhole) {
    using streamdata::Base85;
    using streamdata::Hex;
    using streamdata::RunLength;
    const struct {
        const char* filter;
        std::string data;
    } cases[] = {
        {"/Filter [/ASCII85Decode /FlateDecode]", Base85(Zlib(kContent))},
        {"/Filter [/ASCIIHexDecode /LZWDecode]", Hex(Lzw(kContent))},
        {"/Filter [/FlateDecode /RunLengthDecode]", Zlib(RunLength(kContent))},
        {"/Filter /ASCII85Decode", Base85(kContent)},
        {"/Filter /RunLengthDecode", RunLength(kContent)},
        {"/Filter [/ASCII85Decode /ASCIIHexDecode /FlateDecode]", Base85(Hex(Zlib(kContent)))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        ASSERT_EQ(decode(c.filter, c.data), 0);
        EXPECT_EQ(content(), kContent);
        EXPECT_TRUE(m_page.reading.contentInMemory);
    }
}

TEST_F(ContentDecoder, PredictorOfTheFlateStageIsUndone) {
    // Rows of 8 bytes, PNG Up: a content whose length is a whole number of rows.
    const std::string text = "q 1 0 0 1 0 0 cm /Im1 Do Q\n     ";
    ASSERT_EQ(text.size() % 8, 0u);
    ASSERT_EQ(decode("/Filter [/ASCII85Decode /FlateDecode] /DecodeParms [null << /Predictor 12 /Columns 8 >>]",
                     streamdata::Base85(Zlib(streamdata::PngUp(text, 8)))),
              0);
    EXPECT_EQ(content(), text);
}

TEST_F(ContentDecoder, ChainsTheDriverCannotDecodeAreRefused) {
    const struct {
        const char* filter;
        std::string data;
    } cases[] = {
        {"/Filter /DCTDecode", kContent},
        {"/Filter [/ASCII85Decode /DCTDecode]", streamdata::Base85(kContent)},
        {"/Filter [/FlateDecode /JBIG2Decode]", Zlib(kContent)},
        {"/Filter 5", kContent},
        {"/Filter [/ASCIIHexDecode /ASCIIHexDecode /ASCIIHexDecode /ASCIIHexDecode /ASCIIHexDecode]",
         streamdata::Hex(streamdata::Hex(streamdata::Hex(streamdata::Hex(streamdata::Hex(kContent)))))},
        // ASCII85 with a byte outside its alphabet: what came before it is not the whole content.
        {"/Filter /ASCII85Decode", streamdata::Base85(kContent).substr(0, 10) + "v" + streamdata::Base85(kContent)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(decode(c.filter, c.data), ZAMPDF_ERR_FORMAT);
    }
}

TEST_F(ContentDecoder, ContentFillingItsBufferIsRefused) {
    // 80 times the stored size: a stream that decodes to exactly that may have been cut.
    std::string zeros(1 << 20, '\0');
    std::string packed = Zlib(zeros);
    ASSERT_LT(packed.size() * 80, zeros.size());
    EXPECT_EQ(decode("/Filter /FlateDecode", packed), ZAMPDF_ERR_FORMAT);
}

TEST_F(ContentDecoder, MissingLzwLibrary) {
    ReleaseLzwLibrary();
    platform::ModuleOverride("zamlzwn", nullptr);
    EXPECT_EQ(decode("/Filter /LZWDecode", Lzw(kContent)), ZAMPDF_ERR_NO_LZW);
}

TEST_F(ContentDecoder, EveryAllocationFailureIsReported) {
    for (int32_t n = 1; n <= 3; ++n) {
        MemTestFailAfter(n);
        int32_t result = decode("/Filter /FlateDecode", Zlib(kContent));
        MemTestFailAfter(0);
        EXPECT_EQ(result, ZAMPDF_ERR_MEMORY) << n;
    }
}

}  // namespace
