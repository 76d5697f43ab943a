// Numbers of the file: read strictly, an integer or a real that is the whole text of a token or
// a value in the forms PDF writes them; or leniently, as getInt reads any value, by the integer
// its text begins with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pdf/PdfObjects.h"

// The integer the text begins with: optional whitespace (space, TAB to CR) and sign, then the
// digits up to the first other byte ("12.7" gives 12, text without digits 0); beyond 32 bits
// the value saturates at INT32_MAX or INT32_MIN rather than wrap.
int32_t LeadingInteger(const std::string& text);

// Whether a sign may lead an integer.
enum PdfIntegerSign : int32_t {
    kSignAllowed,  // "+7", "-7", "-0" as well as "7"
    kDigitsOnly,   // counts and fixed-width fields: digits and nothing else
};

// The whole text as a decimal integer: a sign when allowed, then one or more digits and nothing
// else, the magnitude at most 2^31 - 1 (so -2147483648 is refused too). False otherwise, out
// untouched. Leading zeros are digits like any other.
inline bool ReadInteger(const char* text, size_t length, int32_t& out, PdfIntegerSign sign = kSignAllowed) {
    size_t i = 0;
    bool negative = false;
    if (sign == kSignAllowed && length > 0 && (text[0] == '+' || text[0] == '-')) negative = text[i++] == '-';
    if (i == length) return false;
    int64_t magnitude = 0;
    for (; i < length; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > INT32_MAX) return false;
    }
    out = static_cast<int32_t>(negative ? -magnitude : magnitude);
    return true;
}
inline bool ReadInteger(const std::string& text, int32_t& out, PdfIntegerSign sign = kSignAllowed) {
    return ReadInteger(text.data(), text.size(), out, sign);
}
// A PdfValue read so; false for a null object or any other class.
inline bool ReadInteger(const PdfObject* object, int32_t& out, PdfIntegerSign sign = kSignAllowed) {
    const PdfValue* value = As<PdfValue>(object);
    return value && ReadInteger(value->getText(), out, sign);
}

// A PdfValue of the integer form above with a magnitude of up to 2^32 - 1, taken as its low 32
// bits: a bit field that writers give signed (-4) or unsigned (4294967292) for the same bits.
bool ReadIntegerBits(const PdfObject* object, uint32_t& out);

// The forms of number ReadNumber accepts.
enum PdfNumberForm : int32_t {
    // An optional sign, then digits with at most one decimal point among them, at least one
    // digit ("612", "-0.5", ".5", "3.", "+007"); no exponent, no spaces, nothing else. The value
    // is summed digit by digit, each fraction digit scaled by a tenth of the scale before.
    kPdfNumberForm,
    // Whatever the C library's strtod reads as the whole text (an exponent too, "1.0E-4", as
    // some writers put one), when the value is finite; rounded as strtod rounds it.
    kLibraryNumberForm,
};

// The text read in each form, for ReadNumber.
inline bool ReadPdfNumber(const std::string& text, double& out) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    double value = 0, scale = 0;
    bool digits = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && scale == 0) {
            scale = 1;
        } else if (c >= '0' && c <= '9') {
            digits = true;
            if (scale == 0) {
                value = value * 10 + (c - '0');
            } else {
                scale /= 10;
                value += (c - '0') * scale;
            }
        } else {
            return false;
        }
    }
    if (!digits) return false;
    out = negative ? -value : value;
    return true;
}
bool ReadLibraryNumber(const std::string& text, double& out);

// The whole text as a number of the form; false otherwise, out untouched.
inline bool ReadNumber(const std::string& text, double& out, PdfNumberForm form = kPdfNumberForm) {
    return form == kPdfNumberForm ? ReadPdfNumber(text, out) : ReadLibraryNumber(text, out);
}
// A PdfValue read so; false for a null object or any other class.
inline bool ReadNumber(const PdfObject* object, double& out, PdfNumberForm form = kPdfNumberForm) {
    const PdfValue* value = As<PdfValue>(object);
    return value && ReadNumber(value->getText(), out, form);
}
