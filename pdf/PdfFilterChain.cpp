#include "pdf/PdfFilterChain.h"

#include <string>

#include "pdf/PdfObjects.h"

namespace {

struct FilterName {
    const char* name;
    FilterType type;
    bool abbreviation;
};

constexpr FilterName kFilterNames[] = {
    {"/ASCIIHexDecode", FilterType::kAsciiHex, false}, {"/AHx", FilterType::kAsciiHex, true},
    {"/ASCII85Decode", FilterType::kAscii85, false},   {"/A85", FilterType::kAscii85, true},
    {"/RunLengthDecode", FilterType::kRunLength, false}, {"/RL", FilterType::kRunLength, true},
    {"/FlateDecode", FilterType::kFlate, false},       {"/Fl", FilterType::kFlate, true},
    {"/LZWDecode", FilterType::kLzw, false},           {"/LZW", FilterType::kLzw, true},
    {"/CCITTFaxDecode", FilterType::kCcittFax, false}, {"/CCF", FilterType::kCcittFax, true},
    {"/DCTDecode", FilterType::kDct, false},           {"/DCT", FilterType::kDct, true},
    {"/JPXDecode", FilterType::kJpx, false},           {"/JBIG2Decode", FilterType::kJbig2, false},
};

FilterType TypeOfName(const std::string& name, FilterNames names) {
    for (const FilterName& entry : kFilterNames) {
        if (name == entry.name && (!entry.abbreviation || names == FilterNames::kWithAbbreviations)) return entry.type;
    }
    return FilterType::kUnknown;
}

bool IsNull(const PdfObject* object) {
    const PdfValue* keyword = As<PdfValue>(object);
    return !object || object->getType() == kPdfTypeNull || (keyword && keyword->getText() == "null");
}

void SetParameters(FilterStage& stage, const PdfObject* parameters) {
    stage.parameters = nullptr;
    stage.parametersMalformed = false;
    if (IsNull(parameters)) return;
    stage.parameters = AsDictionary(parameters);
    if (!stage.parameters) stage.parametersMalformed = true;
}

}  // namespace

void ReadFilterChain(const PdfDictionary& stream, FilterNames names, FilterChain& chain) {
    chain.form = FilterChain::kAbsent;
    chain.count = 0;
    const bool abbreviations = names == FilterNames::kWithAbbreviations;
    const PdfObject* filter = stream.find("/Filter");
    if (!filter && abbreviations) filter = stream.find("/F");
    if (!filter) return;
    const PdfArray* list = As<PdfArray>(filter);
    if (list) {
        chain.form = FilterChain::kArray;
        chain.count = list->getSize();
    } else if (filter->getType() == kPdfTypeName) {
        chain.form = FilterChain::kName;
        chain.count = 1;
    } else {
        chain.form = FilterChain::kOther;
        return;
    }
    const PdfObject* parameters = stream.find("/DecodeParms");
    if (!parameters) parameters = stream.find("/DP");
    const PdfArray* parameterList = As<PdfArray>(parameters);
    for (size_t index = 0; index < chain.count && index < kMaxFilterStages; ++index) {
        FilterStage& stage = chain.stages[index];
        const PdfObject* entry = list ? list->getAt(index) : filter;
        std::string name;
        stage.named = getName(entry, name) == 0;
        stage.type = stage.named ? TypeOfName(name, names) : FilterType::kUnknown;
        if (parameterList) {
            SetParameters(stage, index < parameterList->getSize() ? parameterList->getAt(index) : nullptr);
        } else {
            SetParameters(stage, parameters);
        }
    }
}
