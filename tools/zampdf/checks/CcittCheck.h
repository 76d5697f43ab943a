// CCITT fax data checked without making its pixels: the code words of T.4 (one- and
// two-dimensional, rows starting with EOL) and T.6 (Group 4) are walked row by row, keeping only
// the changing elements of the reference line and of the coding line.
//
// Data is accepted when it holds the image's rows, each of exactly the image's width in valid
// code words, each of which lies wholly inside the data. What follows the last row (RTC, EOFB,
// fill, anything) is not looked at, and a Group 4 strip that ends right after its last row (no
// EOFB) is whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zampdf {

enum class CcittCoding {
    kGroup3OneD,  // T.4 one-dimensional: EOL, then a row of white and black runs
    kGroup3TwoD,  // T.4 two-dimensional: EOL, a tag bit (1: one-dimensional row, 0: two-dimensional)
    kGroup4,      // T.6: two-dimensional rows back to back, the first against a white line
};

enum class CcittFault {
    kNone,
    kBadCode,       // bits that are no code word where one must start
    kUncompressed,  // the extension code of uncompressed mode, which is not carried
    kLeftOfA0,      // a vertical code that puts the next change before the current one
    kRowTooLong,    // runs or modes that pass the image's width
    kRowTooShort,   // an EOL (or EOFB) before the row reaches the image's width
    kNoEol,         // a T.4 row that does not begin with EOL (fill bits, then 000000000001)
    kEndOfData,     // the data ends before the image's last row does
};

struct CcittCheckResult {
    CcittFault fault = CcittFault::kNone;
    uint32_t row = 0;   // the row (from 0) where the data went wrong
    uint64_t bits = 0;  // when accepted, the bits that the rows take from the start of the data
    bool ok() const { return fault == CcittFault::kNone; }
};

// A short phrase for a message: "a bad code word", "a row longer than the image", ...
const char* CcittFaultText(CcittFault fault);

// The data to check, handed over in pieces one after the other, so that a strip of any size is
// walked through one buffer. A piece stays valid until the next call.
class CcittSource {
public:
    virtual ~CcittSource() = default;
    // The next piece; false when the data has no more.
    virtual bool next(const uint8_t** data, size_t* size) = 0;
};

// Walks the code words of the data. The change lists are kept by the checker so that a file of
// many pages allocates them once; they grow to the width plus a few entries (further only for
// rows that repeat a change, which zero-length runs do).
class CcittChecker {
public:
    CcittCheckResult check(const uint8_t* data, size_t size, uint32_t width, uint32_t height, CcittCoding coding);
    CcittCheckResult check(CcittSource& source, uint32_t width, uint32_t height, CcittCoding coding);
    // The same walk one code word a step, without the look-ups that take many at once: its
    // outcome (fault, row and bits) is the one check must give.
    CcittCheckResult checkCodeByCode(const uint8_t* data, size_t size, uint32_t width, uint32_t height,
                                     CcittCoding coding);

private:
    CcittCheckResult walked(CcittSource& source, uint32_t width, uint32_t height, CcittCoding coding, bool fast);

    std::vector<int32_t> m_lines[2];  // the reference and the coding line
    std::vector<int64_t> m_wideLines[2];  // the same for widths that 32-bit positions cannot hold
};

}  // namespace zampdf
