#include "reader/ImageFilter.h"

#include "pdf/PdfObjects.h"
#include "zampdf.h"

namespace {

enum class FilterRole { Compression, Encoding, Unknown };

struct FilterName {
    const char* name;
    FilterRole role;
    int32_t value;  // the kind of a compression, the encoding of a text encoding
};

// CCITT fax gets its kind from K.
constexpr FilterName kFilterNames[] = {
    {"/DCTDecode", FilterRole::Compression, FILTER_DCT},
    {"/DCT", FilterRole::Compression, FILTER_DCT},
    {"/LZWDecode", FilterRole::Compression, FILTER_LZW},
    {"/LZW", FilterRole::Compression, FILTER_LZW},
    {"/FlateDecode", FilterRole::Compression, FILTER_FLATE},
    {"/Fl", FilterRole::Compression, FILTER_FLATE},
    {"/RunLengthDecode", FilterRole::Compression, FILTER_RUN_LENGTH},
    {"/RL", FilterRole::Compression, FILTER_RUN_LENGTH},
    {"/CCITTFaxDecode", FilterRole::Compression, FILTER_CCITT_G3},
    {"/CCF", FilterRole::Compression, FILTER_CCITT_G3},
    {"/ASCIIHexDecode", FilterRole::Encoding, ENCODING_ASCII_HEX},
    {"/AHx", FilterRole::Encoding, ENCODING_ASCII_HEX},
    {"/ASCII85Decode", FilterRole::Encoding, ENCODING_ASCII85},
    {"/A85", FilterRole::Encoding, ENCODING_ASCII85},
};

const FilterName* FindFilterName(const std::string& name) {
    for (const FilterName& entry : kFilterNames) {
        if (name == entry.name) return &entry;
    }
    return nullptr;
}

// The decode parameters of filter index: element index of an array, a dictionary as it is.
const PdfDictionary* DecodeParameters(const PdfDictionary& stream, size_t index) {
    const PdfObject* parameters = stream.find("/DecodeParms");
    if (!parameters) parameters = stream.find("/DP");
    if (parameters && parameters->getType() == PdfTypeArray) {
        auto* array = static_cast<const PdfArray*>(parameters);
        parameters = index < array->getSize() ? array->getAt(index) : nullptr;
    }
    if (!parameters || (parameters->getType() != PdfTypeDictionary && parameters->getType() != PdfTypeStream)) {
        return nullptr;
    }
    return static_cast<const PdfDictionary*>(parameters);
}

int32_t IntOr(const PdfDictionary* parameters, const char* key, int32_t fallback) {
    int32_t value = fallback;
    if (parameters && parameters->getInt(key, value) != 0) value = fallback;
    return value;
}

bool IsTrue(const PdfDictionary* parameters, const char* key) {
    int32_t value = 0;
    return parameters && parameters->getBool(key, value) == 0 && value == 1;
}

int32_t ReadCcittParameters(const PdfDictionary* parameters, ImageAttributes& record) {
    int32_t k = IntOr(parameters, "/K", 0);
    record.filterKind = k < 0 ? FILTER_CCITT_G4 : FILTER_CCITT_G3;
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

int32_t ReadPredictorParameters(const PdfDictionary* parameters, ImageAttributes& record) {
    if (record.filterKind == FILTER_LZW && IntOr(parameters, "/EarlyChange", 1) == 0) {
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

int32_t ReadImageFilter(const PdfDictionary& stream, ImageAttributes& record) {
    record.filterKind = FILTER_NONE;
    record.dataEncoding = ENCODING_NONE;
    record.predictor = 1;
    record.t4Options = 0;
    record.blackIs1 = false;
    record.parameterColumns = 0;
    record.parameterColors = 0;
    record.parameterBits = 0;

    const PdfObject* filter = stream.find("/Filter");
    if (!filter) filter = stream.find("/F");
    if (!filter) return 0;
    const PdfArray* chain = nullptr;
    size_t count = 1;
    if (filter->getType() == PdfTypeArray) {
        chain = static_cast<const PdfArray*>(filter);
        count = chain->getSize();
    } else if (filter->getType() != PdfTypeName) {
        return 0;
    }

    // Filters undo in the order listed: a text encoding may come first, one compression after it.
    bool haveEncoding = false, haveCompression = false;
    for (size_t index = 0; index < count; ++index) {
        std::string name;
        if (getName(chain ? chain->getAt(index) : filter, name) != 0) return ZAMPDF_ERR_FORMAT;
        const FilterName* entry = FindFilterName(name);
        if (!entry) return ZAMPDF_ERR_COLOR_SPACE;
        if (entry->role == FilterRole::Encoding) {
            if (haveEncoding || haveCompression) return ZAMPDF_ERR_COLOR_SPACE;
            haveEncoding = true;
            record.dataEncoding = static_cast<DataEncoding>(entry->value);
            continue;
        }
        if (haveCompression) return ZAMPDF_ERR_COLOR_SPACE;
        haveCompression = true;
        record.filterKind = static_cast<FilterKind>(entry->value);
        const PdfDictionary* parameters = DecodeParameters(stream, index);
        int32_t result = 0;
        if (entry->value == FILTER_CCITT_G3) {
            result = ReadCcittParameters(parameters, record);
        } else if (entry->value == FILTER_LZW || entry->value == FILTER_FLATE) {
            result = ReadPredictorParameters(parameters, record);
        }
        if (result != 0) return result;
    }
    // RunLength is removed by the driver, but not behind a text encoding: such data would reach
    // the host still run-length coded while described as uncompressed.
    if (record.filterKind == FILTER_RUN_LENGTH && record.dataEncoding != ENCODING_NONE) return ZAMPDF_ERR_COLOR_SPACE;
    return 0;
}

int32_t CheckDecodeParameters(const ImageAttributes& record) {
    if (record.parameterColumns && record.parameterColumns != record.width) return ZAMPDF_ERR_COLOR_SPACE;
    if (record.predictor != ZAMPDF_PREDICTOR_NONE) {
        if (record.parameterColors != record.samplesPerPixel || record.parameterBits != record.bitsPerSample) {
            return ZAMPDF_ERR_COLOR_SPACE;
        }
    }
    return 0;
}

int32_t LookupFilterCode(const std::string& name) {
    if (name == "/ASCII85Decode") return 2;
    if (name == "/ASCIIHexDecode") return 1;
    if (name == "/FlateDecode") return 6;
    if (name == "/LZWDecode") return 4;
    return ZAMPDF_ERR_FORMAT;
}
