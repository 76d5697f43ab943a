// The filters of a stream dictionary as one chain: names and abbreviations, the two spellings of
// the parameters, arrays and single values, nulls among the parameters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/PdfDataBuffer.h"
#include "pdf/PdfFilterChain.h"
#include "pdf/PdfObjects.h"
#include "pdf/PdfObjectsParser.h"

namespace {

// One row of the table: the dictionary's text, the set of names it is read with, and the chain
// expected from it. The size of types is also the expected stage count, and columns is indexed in
// step with types, so a new row needs one column value for each type.
struct ChainCase {
    const char* dictionary;
    // Decides which spellings count: with kFull, /Filter /Fl gives an unknown stage and /F is not
    // looked at, so that chain is absent; with kWithAbbreviations both are read.
    FilterNames names;
    FilterChain::Form form;
    std::vector<FilterType> types;
    std::vector<int32_t> columns;   // /Columns of each stage's parameters; 0 none, -1 malformed
};

// Parameters pair with filters by position: [null << /Columns 8 >>] gives the first stage none and
// the second 8, and an array shorter than the filters leaves the later stages without any, as in
// {2, 0}.
const std::vector<ChainCase> kCases = {
    {"<< >>", FilterNames::kFull, FilterChain::kAbsent, {}, {}},
    {"<< /Filter /FlateDecode >>", FilterNames::kFull, FilterChain::kName, {FilterType::kFlate}, {0}},
    {"<< /Filter /Fl >>", FilterNames::kFull, FilterChain::kName, {FilterType::kUnknown}, {0}},
    {"<< /F /Fl >>", FilterNames::kFull, FilterChain::kAbsent, {}, {}},
    {"<< /F /Fl /DP << /Columns 3 >> >>", FilterNames::kWithAbbreviations, FilterChain::kName, {FilterType::kFlate}, {3}},
    {"<< /Filter [] >>", FilterNames::kFull, FilterChain::kArray, {}, {}},
    {"<< /Filter 5 >>", FilterNames::kFull, FilterChain::kOther, {}, {}},
    {"<< /Filter [/A85 /CCF /DCT /RL /AHx /LZW] >>", FilterNames::kWithAbbreviations, FilterChain::kArray,
     {FilterType::kAscii85, FilterType::kCcittFax, FilterType::kDct, FilterType::kRunLength, FilterType::kAsciiHex,
      FilterType::kLzw},
     {0, 0, 0, 0, 0, 0}},
    {"<< /Filter [/ASCII85Decode /FlateDecode] /DecodeParms [null << /Columns 8 >>] >>", FilterNames::kFull,
     FilterChain::kArray, {FilterType::kAscii85, FilterType::kFlate}, {0, 8}},
    {"<< /Filter [/FlateDecode /JPXDecode] /DecodeParms [<< /Columns 2 >>] >>", FilterNames::kFull,
     FilterChain::kArray, {FilterType::kFlate, FilterType::kJpx}, {2, 0}},
    {"<< /Filter [/JBIG2Decode /Crypt] >>", FilterNames::kFull, FilterChain::kArray,
     {FilterType::kJbig2, FilterType::kUnknown}, {0, 0}},
    // A single dictionary goes with every stage; /DecodeParms wins over /DP.
    {"<< /Filter [/AHx /Fl] /DP << /Columns 4 >> >>", FilterNames::kWithAbbreviations, FilterChain::kArray,
     {FilterType::kAsciiHex, FilterType::kFlate}, {4, 4}},
    {"<< /Filter /FlateDecode /DecodeParms << /Columns 5 >> /DP << /Columns 6 >> >>", FilterNames::kFull,
     FilterChain::kName, {FilterType::kFlate}, {5}},
    {"<< /Filter /FlateDecode /DecodeParms null >>", FilterNames::kFull, FilterChain::kName, {FilterType::kFlate}, {0}},
    {"<< /Filter /FlateDecode /DecodeParms 7 >>", FilterNames::kFull, FilterChain::kName, {FilterType::kFlate}, {-1}},
    {"<< /Filter [/FlateDecode 5] >>", FilterNames::kFull, FilterChain::kArray,
     {FilterType::kFlate, FilterType::kUnknown}, {0, 0}},
};

TEST(PdfFilterChain, StagesAndTheirParameters) {
    for (const ChainCase& c : kCases) {
        SCOPED_TRACE(c.dictionary);
        // Declared before the parser because the data buffer points into this string instead of
        // holding its own bytes; the string has to outlive the parsing.
        std::string text = std::string(c.dictionary) + " ";
        PdfObjectsParser parser(nullptr);
        parser.setBuffer(new PdfDataBuffer(text.data(), static_cast<uint32_t>(text.size()), 0));
        PdfObject* object = parser.parseObject();
        // The cast below relies on this check. A failure ends the whole test, so the rows after it
        // are not run.
        ASSERT_EQ(object->getType(), kPdfTypeDictionary);
        FilterChain chain;
        ReadFilterChain(*static_cast<PdfDictionary*>(object), c.names, chain);
        EXPECT_EQ(chain.form, c.form);
        // Has to stop the test on a mismatch, since the loop below indexes the stages by the
        // expected size.
        ASSERT_EQ(chain.count, c.types.size());
        for (size_t i = 0; i < c.types.size(); ++i) {
            EXPECT_EQ(chain.stages[i].type, c.types[i]) << "stage " << i;
            int32_t columns = 0;
            // Malformed is asked first so that /DecodeParms 7 gives -1, while null or absent
            // parameters fall through both branches and leave 0.
            if (chain.stages[i].parametersMalformed) {
                columns = -1;
            } else if (chain.stages[i].parameters) {
                chain.stages[i].parameters->getInt("/Columns", columns);
            }
            EXPECT_EQ(columns, c.columns[i]) << "stage " << i;
        }
    }
    // Only a name is named: a number in the array is a stage no decoder reads.
    std::string text = "<< /Filter [/FlateDecode 5] >> ";
    PdfObjectsParser parser(nullptr);
    parser.setBuffer(new PdfDataBuffer(text.data(), static_cast<uint32_t>(text.size()), 0));
    FilterChain chain;
    ReadFilterChain(*static_cast<PdfDictionary*>(parser.parseObject()), FilterNames::kFull, chain);
    // The type alone cannot show this: the table expects kUnknown both for the name /Crypt and for
    // the number 5.
    EXPECT_TRUE(chain.stages[0].named);
    EXPECT_FALSE(chain.stages[1].named);
}

TEST(PdfFilterChain, LongChainsKeepTheirCount) {
    std::string text = "<< /Filter [";
    for (int i = 0; i < 20; ++i) text += "/FlateDecode ";
    text += "] >> ";
    PdfObjectsParser parser(nullptr);
    parser.setBuffer(new PdfDataBuffer(text.data(), static_cast<uint32_t>(text.size()), 0));
    FilterChain chain;
    ReadFilterChain(*static_cast<PdfDictionary*>(parser.parseObject()), FilterNames::kFull, chain);
    // The count is the number of filters listed, whatever the capacity of stages, so code walking
    // the stages must also stop at kMaxFilterStages.
    EXPECT_EQ(chain.count, 20u);
    // The last slot is still filled from the array when the list is long.
    EXPECT_EQ(chain.stages[kMaxFilterStages - 1].type, FilterType::kFlate);
}

}  // namespace
