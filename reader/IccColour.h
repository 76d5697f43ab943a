// An /ICCBased colour space read by its component count: the profile stream's /N says how many
// components a sample has, and /Alternate (optional) names a space of the same count for readers
// that do not use the profile. One component is gray, three are RGB, four CMYK; other counts are
// not delivered.
#pragma once

#include <cstdint>

class PdfObject;

enum IccColour : int32_t {
    kIccUnsupported = 0,
    kIccGray = 1,
    kIccRgb = 3,
    kIccCmyk = 4
};

// From the profile's /N and /Alternate (references already followed; either may be null). /N 1
// is gray, /N 3 RGB and /N 4 CMYK; an /Alternate of /DeviceGray or /CalGray, /DeviceRGB or
// /CalRGB, or /DeviceCMYK (a name or an array beginning with it) says the same where /N is
// missing or not an integer. An /Alternate that contradicts /N, or neither giving a count of 1,
// 3 or 4, is unsupported.
IccColour ClassifyIccBased(const PdfObject* components, const PdfObject* alternate);
