#include "reader/ImageFilter.h"

#include "pdf/PdfFilterChain.h"
#include "pdf/PdfObjects.h"
#include "zampdf.h"

#include <string>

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

// The filters the driver decodes itself on delivery.
bool IsRemovable(FilterType type) {
    return type == FilterType::kAsciiHex || type == FilterType::kAscii85 || type == FilterType::kRunLength ||
           type == FilterType::kFlate || type == FilterType::kLzw;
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
    record.removedCount = 0;

    FilterChain chain;
    ReadFilterChain(stream, FilterNames::kWithAbbreviations, chain);
    if (chain.form == FilterChain::kAbsent || chain.form == FilterChain::kOther || chain.count == 0) return 0;
    if (chain.count > kMaxFilterStages) return ZAMPDF_ERR_COLOR_SPACE;
    for (size_t index = 0; index < chain.count; ++index) {
        if (!chain.stages[index].named) return ZAMPDF_ERR_FORMAT;
    }

    // Filters undo in the order listed. The last one may be the compression the host decodes;
    // every one before it must be one the driver removes. RunLength and the text encodings are
    // removed wherever they stand.
    const FilterStage& last = chain.stages[chain.count - 1];
    const bool lastRemoved = IsRemovable(last.type) && last.type != FilterType::kFlate && last.type != FilterType::kLzw;
    const size_t removed = lastRemoved ? chain.count : chain.count - 1;
    if (removed > static_cast<size_t>(kMaxRemovedStages)) return ZAMPDF_ERR_COLOR_SPACE;
    for (size_t index = 0; index < removed; ++index) {
        const FilterStage& stage = chain.stages[index];
        if (!IsRemovable(stage.type)) return ZAMPDF_ERR_COLOR_SPACE;
        // Flate and LZW decoded on the way must give the compressed bytes as they are: no
        // predictor is undone, and the LZW decoder changes its code width early.
        if (stage.type == FilterType::kFlate || stage.type == FilterType::kLzw) {
            if (IntOr(stage.parameters, "/Predictor", 1) != 1) return ZAMPDF_ERR_COLOR_SPACE;
            if (stage.type == FilterType::kLzw && IntOr(stage.parameters, "/EarlyChange", 1) == 0)
                return ZAMPDF_ERR_COLOR_SPACE;
        }
        record.removedStages[record.removedCount++] = stage.type;
    }
    // A text encoding first is also told apart: its data ends at its end mark.
    if (chain.stages[0].type == FilterType::kAsciiHex) record.dataEncoding = kEncodingAsciiHex;
    if (chain.stages[0].type == FilterType::kAscii85) record.dataEncoding = kEncodingAscii85;
    if (lastRemoved) {
        if (last.type == FilterType::kRunLength) record.filterKind = kFilterRunLength;
        return 0;
    }
    switch (last.type) {
    case FilterType::kCcittFax: return ReadCcittParameters(last.parameters, record);
    case FilterType::kDct: record.filterKind = kFilterDct; return 0;
    case FilterType::kJpx: record.filterKind = kFilterJpx; return 0;
    case FilterType::kJbig2: record.filterKind = kFilterJbig2; return 0;
    case FilterType::kLzw:
    case FilterType::kFlate:
        record.filterKind = last.type == FilterType::kLzw ? kFilterLzw : kFilterFlate;
        return ReadPredictorParameters(last.parameters, record);
    default: return ZAMPDF_ERR_COLOR_SPACE;
    }
}

std::string FilterChainText(const PdfDictionary& stream) {
    const PdfObject* filter = stream.find("/Filter");
    if (!filter) filter = stream.find("/F");
    if (!filter) return std::string();
    std::string text;
    if (const PdfArray* list = As<PdfArray>(filter)) {
        text = "[";
        for (size_t index = 0; index < list->getSize(); ++index) {
            std::string name;
            if (index) text += " ";
            text += getName(list->getAt(index), name) == 0 ? name : std::string("?");
        }
        return text + "]";
    }
    return getName(filter, text) == 0 ? text : std::string("?");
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
