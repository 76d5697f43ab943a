#include "reader/ImageFilter.h"

#include "pdf/PdfFilterChain.h"
#include "pdf/PdfObjects.h"
#include "zampdf.h"

namespace {

int32_t IntOr(const PdfDictionary* parameters, const char* key, int32_t fallback) {
    int32_t value = fallback;
    if (parameters && parameters->getInt(key, value) != 0) value = fallback;
    return value;
}

bool IsTrue(const PdfDictionary* parameters, const char* key) {
    int32_t value = 0;
    return parameters && parameters->getBool(key, value) == 0 && value == 1;
}

int32_t ReadCcittParameters(const PdfDictionary* parameters, ImageDescription& record) {
    int32_t k = IntOr(parameters, "/K", 0);
    record.filterKind = k < 0 ? kFilterCcittG4 : kFilterCcittG3;
    // TIFF T4Options: bit 0 two-dimensional coding, bit 2 fill bits before each EOL so that
    // every line starts on a byte boundary. Group 4 data has no byte-aligned form in TIFF.
    if (k > 0) record.t4Options |= ZAMPDF_T4_TWO_DIMENSIONAL;
    if (IsTrue(parameters, "/EncodedByteAlign")) {
        if (k < 0) return ZAMPDF_ERR_COLOR_SPACE;
        record.t4Options |= ZAMPDF_T4_FILL_BITS;
    }
    if (IsTrue(parameters, "/BlackIs1")) record.blackIs1 = true;
    int32_t columns = IntOr(parameters, "/Columns", 0);
    if (columns) record.parameterColumns = columns;
    return 0;
}

int32_t ReadPredictorParameters(const PdfDictionary* parameters, ImageDescription& record) {
    if (record.filterKind == kFilterLzw && IntOr(parameters, "/EarlyChange", 1) == 0) {
        // TIFF's LZW always changes the code width early.
        return ZAMPDF_ERR_COLOR_SPACE;
    }
    int32_t predictor = IntOr(parameters, "/Predictor", 1);
    if (predictor == 1) return 0;
    if (predictor == 2) {
        record.predictor = ZAMPDF_PREDICTOR_HORIZONTAL;
    } else if (predictor >= 10 && predictor <= 15) {
        // PNG row filters: every row carries its own filter type, whichever value was written.
        record.predictor = ZAMPDF_PREDICTOR_PNG;
    } else {
        return ZAMPDF_ERR_COLOR_SPACE;
    }
    // The defaults of the format, which rows of the image's width rarely match.
    record.parameterColumns = IntOr(parameters, "/Columns", 1);
    record.parameterColors = IntOr(parameters, "/Colors", 1);
    record.parameterBits = IntOr(parameters, "/BitsPerComponent", 8);
    return 0;
}

}  // namespace

int32_t ReadImageFilter(const PdfDictionary& stream, ImageDescription& record) {
    record.filterKind = kFilterNone;
    record.dataEncoding = kEncodingNone;
    record.predictor = 1;
    record.t4Options = 0;
    record.blackIs1 = false;
    record.parameterColumns = 0;
    record.parameterColors = 0;
    record.parameterBits = 0;

    FilterChain chain;
    ReadFilterChain(stream, FilterNames::kWithAbbreviations, chain);
    if (chain.form == FilterChain::kAbsent || chain.form == FilterChain::kOther) return 0;

    // Filters undo in the order listed: a text encoding may come first, one compression after it.
    // A chain longer than its kept stages is refused within them.
    bool haveEncoding = false, haveCompression = false;
    for (size_t index = 0; index < chain.count && index < kMaxFilterStages; ++index) {
        const FilterStage& stage = chain.stages[index];
        if (!stage.named) return ZAMPDF_ERR_FORMAT;
        if (stage.type == FilterType::kUnknown) return ZAMPDF_ERR_COLOR_SPACE;
        if (stage.type == FilterType::kAsciiHex || stage.type == FilterType::kAscii85) {
            if (haveEncoding || haveCompression) return ZAMPDF_ERR_COLOR_SPACE;
            haveEncoding = true;
            record.dataEncoding = stage.type == FilterType::kAsciiHex ? kEncodingAsciiHex : kEncodingAscii85;
            continue;
        }
        if (haveCompression) return ZAMPDF_ERR_COLOR_SPACE;
        haveCompression = true;
        int32_t result = 0;
        switch (stage.type) {
        case FilterType::kCcittFax:
            result = ReadCcittParameters(stage.parameters, record);
            break;
        case FilterType::kDct:
            record.filterKind = kFilterDct;
            break;
        case FilterType::kRunLength:
            record.filterKind = kFilterRunLength;
            break;
        case FilterType::kLzw:
        case FilterType::kFlate:
            record.filterKind = stage.type == FilterType::kLzw ? kFilterLzw : kFilterFlate;
            result = ReadPredictorParameters(stage.parameters, record);
            break;
        default:
            break;
        }
        if (result != 0) return result;
    }
    // RunLength is removed by the driver, but not behind a text encoding: such data would reach
    // the host still run-length coded while described as uncompressed.
    if (record.filterKind == kFilterRunLength && record.dataEncoding != kEncodingNone) return ZAMPDF_ERR_COLOR_SPACE;
    return 0;
}

int32_t CheckDecodeParameters(const ImageDescription& record) {
    if (record.parameterColumns && record.parameterColumns != record.width) return ZAMPDF_ERR_COLOR_SPACE;
    if (record.predictor != ZAMPDF_PREDICTOR_NONE) {
        if (record.parameterColors != record.samplesPerPixel || record.parameterBits != record.bitsPerSample) {
            return ZAMPDF_ERR_COLOR_SPACE;
        }
    }
    return 0;
}

int32_t ReadLookupFilter(const PdfDictionary& stream, bool& filtered, FilterType& type) {
    filtered = false;
    FilterChain chain;
    ReadFilterChain(stream, FilterNames::kFull, chain);
    // An entry that is neither a name nor an array is not taken as a filter.
    if (chain.form == FilterChain::kAbsent || chain.form == FilterChain::kOther) return 0;
    if (chain.count != 1 || !chain.stages[0].named) return ZAMPDF_ERR_FORMAT;
    type = chain.stages[0].type;
    if (type != FilterType::kAsciiHex && type != FilterType::kAscii85 && type != FilterType::kFlate &&
        type != FilterType::kLzw) {
        return ZAMPDF_ERR_FORMAT;
    }
    filtered = true;
    return 0;
}
