#include "pdf/PdfNumbers.h"

#include <cmath>
#include <cstdlib>

#include "pdf/PdfObjects.h"

int32_t LeadingInteger(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > static_cast<int64_t>(INT32_MAX) + 1) magnitude = static_cast<int64_t>(INT32_MAX) + 1;
    }
    const int64_t value = negative ? -magnitude : magnitude;
    return static_cast<int32_t>(value > INT32_MAX ? INT32_MAX : value);
}

bool ReadIntegerBits(const PdfObject* object, uint32_t& out) {
    const PdfValue* value = As<PdfValue>(object);
    if (!value) return false;
    const std::string& text = value->getText();
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i == text.size()) return false;
    int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > 0xFFFFFFFFll) return false;
    }
    out = static_cast<uint32_t>(negative ? -magnitude : magnitude);
    return true;
}

bool ReadLibraryNumber(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* stop = nullptr;
    const double value = std::strtod(text.c_str(), &stop);
    if (*stop != 0 || !std::isfinite(value)) return false;
    out = value;
    return true;
}

