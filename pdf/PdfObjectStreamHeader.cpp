#include "pdf/PdfObjectStreamHeader.h"

#include <string>

#include "pdf/PdfNumbers.h"
#include "pdf/PdfObjects.h"
#include "pdf/PdfTokenizer.h"
#include "pdf/PdfXrefStream.h"
#include "zampdf.h"

namespace {

// The next run of decimal digits within [position, end), after whitespace; false when the run
// is missing, holds another character, or exceeds 32 bits.
bool NextNumber(const uint8_t* data, size_t& position, size_t end, int64_t& value) {
    while (position < end && PdfTokenizer::isWhitespace(data[position])) ++position;
    if (position == end) return false;
    const size_t start = position;
    while (position < end && !PdfTokenizer::isWhitespace(data[position])) ++position;
    int32_t number = 0;
    if (!ReadInteger(reinterpret_cast<const char*>(data + start), position - start, number, kDigitsOnly)) return false;
    value = number;
    return true;
}

}  // namespace

int32_t ReadObjectStreamLayout(const PdfDictionary& dictionary, int32_t& count, int32_t& first) {
    if (!ReadInteger(dictionary.find("/N"), count, kDigitsOnly) || count > kObjectStreamMaxObjects) {
        return ZAMPDF_ERR_FORMAT;
    }
    if (!ReadInteger(dictionary.find("/First"), first, kDigitsOnly)) return ZAMPDF_ERR_FORMAT;
    return 0;
}

int32_t ParseObjectStreamHeader(const uint8_t* data, size_t length, int32_t count, int32_t first,
                                std::vector<ObjectStreamMember>& members) {
    members.clear();
    if (count < 0 || count > kObjectStreamMaxObjects || first < 0 || size_t(first) > length) return ZAMPDF_ERR_FORMAT;
    members.reserve(static_cast<size_t>(count));
    size_t position = 0;
    const size_t end = static_cast<size_t>(first);
    for (int32_t k = 0; k < count; ++k) {
        int64_t number = 0;
        int64_t offset = 0;
        if (!NextNumber(data, position, end, number) || !NextNumber(data, position, end, offset)) {
            return ZAMPDF_ERR_FORMAT;
        }
        if (number < 1 || number >= kXrefStreamObjectLimit) return ZAMPDF_ERR_FORMAT;
        // An object needs at least one byte of the data.
        if (offset >= int64_t(length) - first) return ZAMPDF_ERR_FORMAT;
        members.push_back({static_cast<int32_t>(number), static_cast<int32_t>(first + offset)});
    }
    return 0;
}
