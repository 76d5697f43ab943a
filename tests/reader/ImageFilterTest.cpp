// Classification of image filters and their decode parameters, over dictionaries parsed from
// text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/PdfDataBuffer.h"
#include "pdf/PdfObjects.h"
#include "pdf/PdfObjectsParser.h"
#include "reader/ImageFilter.h"
#include "zampdf.h"

namespace {

struct FilterCase {
    const char* dictionary;
    int32_t result;
    int32_t kind;
    int32_t encoding;
    int32_t predictor;
    int32_t t4Options;
    int32_t blackIs1;
};

const std::vector<FilterCase> kCases = {
    {"<< >>", 0, 0, 0, 1, 0, 0},
    {"<< /Filter /DCTDecode >>", 0, 3, 0, 1, 0, 0},
    {"<< /F /DCT >>", 0, 3, 0, 1, 0, 0},
    {"<< /Filter [/A85 /DCT] >>", 0, 3, 2, 1, 0, 0},
    {"<< /Filter /LZWDecode >>", 0, 4, 0, 1, 0, 0},
    {"<< /Filter /FlateDecode >>", 0, 6, 0, 1, 0, 0},
    {"<< /Filter /Fl >>", 0, 6, 0, 1, 0, 0},
    {"<< /Filter /RunLengthDecode >>", 0, 5, 0, 1, 0, 0},
    {"<< /Filter [/AHx /RL] >>", 0, 5, 1, 1, 0, 0},
    {"<< /Filter /ASCIIHexDecode >>", 0, 0, 1, 1, 0, 0},
    {"<< /Filter /ASCII85Decode >>", 0, 0, 2, 1, 0, 0},
    {"<< /Filter [/CCF] /DecodeParms [<< /K -1 >>] >>", 0, 2, 0, 1, 0, 0},
    {"<< /Filter /CCITTFaxDecode >>", 0, 1, 0, 1, 0, 0},
    {"<< /Filter /CCITTFaxDecode /DP << /K 0 /Columns 8 >> >>", 0, 1, 0, 1, 0, 0},
    {"<< /Filter /CCITTFaxDecode /DecodeParms << /K 4 >> >>", 0, 1, 0, 1, 1, 0},
    {"<< /Filter /CCITTFaxDecode /DecodeParms << /K 0 /EncodedByteAlign true >> >>", 0, 1, 0, 1, 4, 0},
    {"<< /Filter /CCITTFaxDecode /DecodeParms << /K 2 /EncodedByteAlign true >> >>", 0, 1, 0, 1, 5, 0},
    {"<< /Filter /CCITTFaxDecode /DecodeParms << /K -1 /BlackIs1 true >> >>", 0, 2, 0, 1, 0, 1},
    {"<< /Filter /CCITTFaxDecode /DecodeParms << /K -1 /EncodedByteAlign true >> >>", ZAMPDF_ERR_COLOR_SPACE, 2, 0, 1, 0, 0},
    {"<< /Filter /FlateDecode /DecodeParms << /Predictor 1 >> >>", 0, 6, 0, 1, 0, 0},
    {"<< /Filter /FlateDecode /DecodeParms << /Predictor 2 /Columns 8 >> >>", 0, 6, 0, 2, 0, 0},
    {"<< /Filter /FlateDecode /DecodeParms << /Predictor 10 /Columns 8 >> >>", 0, 6, 0, 10, 0, 0},
    {"<< /Filter /LZWDecode /DecodeParms << /Predictor 15 /Columns 8 >> >>", 0, 4, 0, 10, 0, 0},
    {"<< /Filter /FlateDecode /DecodeParms << /Predictor 3 >> >>", ZAMPDF_ERR_COLOR_SPACE, 6, 0, 1, 0, 0},
    {"<< /Filter /LZWDecode /DecodeParms << /EarlyChange 0 >> >>", ZAMPDF_ERR_COLOR_SPACE, 4, 0, 1, 0, 0},
    {"<< /Filter [/A85 /Fl] /DecodeParms [null << /Predictor 12 /Columns 8 >>] >>", 0, 6, 2, 10, 0, 0},
    {"<< /Filter /JPXDecode >>", 0, 7, 0, 1, 0, 0},
    {"<< /Filter /JBIG2Decode >>", 0, 8, 0, 1, 0, 0},
    // A compression behind filters the driver removes; the parameters are the last filter's.
    {"<< /Filter [/FlateDecode /DCTDecode] >>", 0, 3, 0, 1, 0, 0},
    {"<< /Filter [/AHx /A85] >>", 0, 0, 1, 1, 0, 0},
    {"<< /Filter [/A85 /Fl /RL /CCF] /DecodeParms [null null null << /K -1 >>] >>", 0, 2, 2, 1, 0, 0},
    {"<< /Filter [/LZWDecode /FlateDecode] /DecodeParms [null << /Predictor 12 /Columns 8 >>] >>", 0, 6, 0, 10, 0, 0},
    // Filters the host cannot be told about.
    {"<< /Filter /Crypt >>", ZAMPDF_ERR_COLOR_SPACE, 0, 0, 1, 0, 0},
    {"<< /Filter [/FlateDecode /Crypt] >>", ZAMPDF_ERR_COLOR_SPACE, 0, 0, 1, 0, 0},
    {"<< /Filter [/DCTDecode /A85] >>", ZAMPDF_ERR_COLOR_SPACE, 3, 0, 1, 0, 0},
    {"<< /Filter [/DCTDecode /FlateDecode] >>", ZAMPDF_ERR_COLOR_SPACE, 3, 0, 1, 0, 0},
    {"<< /Filter [/FlateDecode /JBIG2Decode] /DecodeParms [<< /Predictor 2 >> null] >>", ZAMPDF_ERR_COLOR_SPACE, 0, 0, 1, 0, 0},
    {"<< /Filter [/LZWDecode /DCTDecode] /DecodeParms [<< /EarlyChange 0 >> null] >>", ZAMPDF_ERR_COLOR_SPACE, 0, 0, 1, 0, 0},
    {"<< /Filter [/AHx /AHx /AHx /AHx /AHx] >>", ZAMPDF_ERR_COLOR_SPACE, 0, 0, 1, 0, 0},
    // Malformed entries.
    {"<< /Filter [/DCT 5] >>", ZAMPDF_ERR_FORMAT, 3, 0, 1, 0, 0},
    {"<< /Filter 5 >>", 0, 0, 0, 1, 0, 0},
};

TEST(ImageFilter, KindsEncodingsAndParameters) {
    for (const FilterCase& c : kCases) {
        SCOPED_TRACE(c.dictionary);
        std::string text = std::string(c.dictionary) + " ";
        PdfObjectsParser parser(nullptr);
        parser.setBuffer(new PdfDataBuffer(text.data(), static_cast<uint32_t>(text.size()), 0));
        PdfObject* object = parser.parseObject();
        ASSERT_EQ(object->getType(), kPdfTypeDictionary);
        ImageDescription record{};
        record.filterKind = static_cast<FilterKind>(99);
        EXPECT_EQ(ReadImageFilter(*static_cast<PdfDictionary*>(object), record), c.result);
        if (c.result != 0) continue;
        EXPECT_EQ(record.filterKind, c.kind);
        EXPECT_EQ(record.dataEncoding, c.encoding);
        EXPECT_EQ(record.predictor, c.predictor);
        EXPECT_EQ(record.t4Options, c.t4Options);
        EXPECT_EQ(record.blackIs1, c.blackIs1);
    }
}

// The filters removed on delivery, in chain order, and how the error text names a chain.
TEST(ImageFilter, RemovedStagesAndChainText) {
    struct Case {
        const char* dictionary;
        std::vector<FilterType> removed;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"<< >>", {}, ""},
        {"<< /Filter /DCTDecode >>", {}, "/DCTDecode"},
        {"<< /Filter /RunLengthDecode >>", {FilterType::kRunLength}, "/RunLengthDecode"},
        {"<< /Filter [/A85 /DCT] >>", {FilterType::kAscii85}, "[/A85 /DCT]"},
        {"<< /Filter [/A85 /FlateDecode] >>", {FilterType::kAscii85}, "[/A85 /FlateDecode]"},
        {"<< /Filter [/FlateDecode /DCTDecode] >>", {FilterType::kFlate}, "[/FlateDecode /DCTDecode]"},
        {"<< /Filter [/AHx /LZW /Fl /JBIG2Decode] >>", {FilterType::kAsciiHex, FilterType::kLzw, FilterType::kFlate},
         "[/AHx /LZW /Fl /JBIG2Decode]"},
        {"<< /Filter [/FlateDecode /RL] >>", {FilterType::kFlate, FilterType::kRunLength}, "[/FlateDecode /RL]"},
        {"<< /F [/AHx 5] >>", {}, "[/AHx ?]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dictionary);
        std::string text = std::string(c.dictionary) + " ";
        PdfObjectsParser parser(nullptr);
        parser.setBuffer(new PdfDataBuffer(text.data(), static_cast<uint32_t>(text.size()), 0));
        auto* dictionary = static_cast<PdfDictionary*>(parser.parseObject());
        ASSERT_EQ(dictionary->getType(), kPdfTypeDictionary);
        EXPECT_EQ(FilterChainText(*dictionary), c.text);
        ImageDescription record{};
        if (ReadImageFilter(*dictionary, record) != 0) continue;
        ASSERT_EQ(record.removedCount, static_cast<int32_t>(c.removed.size()));
        for (size_t k = 0; k < c.removed.size(); ++k) EXPECT_EQ(record.removedStages[k], c.removed[k]) << k;
    }
}

TEST(ImageFilter, DecodeParametersMustDescribeTheImageRows) {
    struct Case {
        const char* parameters;
        int32_t width, bits, samples;
        int32_t result;
    };
    const std::vector<Case> cases = {
        {"<< /Predictor 2 /Columns 100 /Colors 3 /BitsPerComponent 8 >>", 100, 8, 3, 0},
        {"<< /Predictor 2 /Columns 100 /Colors 3 >>", 100, 8, 3, 0},
        {"<< /Predictor 12 /Columns 99 /Colors 3 >>", 100, 8, 3, ZAMPDF_ERR_COLOR_SPACE},
        {"<< /Predictor 12 /Columns 100 >>", 100, 8, 3, ZAMPDF_ERR_COLOR_SPACE},  // one colour by default
        {"<< /Predictor 12 >>", 100, 8, 1, ZAMPDF_ERR_COLOR_SPACE},                // one column by default
        {"<< /Predictor 12 /Columns 100 /BitsPerComponent 4 >>", 100, 8, 1, ZAMPDF_ERR_COLOR_SPACE},
        {"<< /Predictor 1 /Columns 7 >>", 100, 8, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        std::string text = std::string("<< /Filter /FlateDecode /DecodeParms ") + c.parameters + " >> ";
        PdfObjectsParser parser(nullptr);
        parser.setBuffer(new PdfDataBuffer(text.data(), static_cast<uint32_t>(text.size()), 0));
        PdfObject* object = parser.parseObject();
        ASSERT_EQ(object->getType(), kPdfTypeDictionary);
        ImageDescription record{};
        ASSERT_EQ(ReadImageFilter(*static_cast<PdfDictionary*>(object), record), 0);
        record.width = c.width;
        record.bitsPerSample = c.bits;
        record.samplesPerPixel = c.samples;
        EXPECT_EQ(CheckDecodeParameters(record), c.result);
    }
    ImageDescription fax{};
    fax.parameterColumns = 1728;
    fax.width = 1700;
    EXPECT_EQ(CheckDecodeParameters(fax), ZAMPDF_ERR_COLOR_SPACE) << "CCITT /Columns other than the width";
}

TEST(ImageFilter, LookupTableFilters) {
    struct LookupCase {
        const char* dictionary;
        int32_t result;
        bool filtered;
        FilterType type;
    };
    const std::vector<LookupCase> cases = {
        {"<< /Filter /ASCII85Decode >>", 0, true, FilterType::kAscii85},
        {"<< /Filter /ASCIIHexDecode >>", 0, true, FilterType::kAsciiHex},
        {"<< /Filter /FlateDecode >>", 0, true, FilterType::kFlate},
        {"<< /Filter [/LZWDecode] >>", 0, true, FilterType::kLzw},
        {"<< /Filter /Fl >>", ZAMPDF_ERR_FORMAT, false, FilterType::kUnknown},
        {"<< /Filter /RunLengthDecode >>", ZAMPDF_ERR_FORMAT, false, FilterType::kUnknown},
        {"<< /Filter [/FlateDecode /ASCIIHexDecode] >>", ZAMPDF_ERR_FORMAT, false, FilterType::kUnknown},
        {"<< /Filter [] >>", ZAMPDF_ERR_FORMAT, false, FilterType::kUnknown},
        {"<< >>", 0, false, FilterType::kUnknown},
        {"<< /Filter 5 >>", 0, false, FilterType::kUnknown},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.dictionary);
        std::string text = std::string(c.dictionary) + " ";
        PdfObjectsParser parser(nullptr);
        parser.setBuffer(new PdfDataBuffer(text.data(), static_cast<uint32_t>(text.size()), 0));
        PdfObject* object = parser.parseObject();
        ASSERT_EQ(object->getType(), kPdfTypeDictionary);
        bool filtered = true;
        FilterType type = FilterType::kUnknown;
        EXPECT_EQ(ReadLookupFilter(*static_cast<PdfDictionary*>(object), filtered, type), c.result);
        if (c.result != 0) continue;
        EXPECT_EQ(filtered, c.filtered);
        if (c.filtered) {
            EXPECT_EQ(type, c.type);
        }
    }
}

}  // namespace
