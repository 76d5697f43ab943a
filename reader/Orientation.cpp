#include "reader/Orientation.h"

#include <cstdlib>
#include <cstring>

namespace {

bool IsSeparator(uint8_t c) { return c == '\n' || c == '\r' || c == ' '; }

// The sign of an operand from its first character: "0..." counts as 0 (so 0.5 is 0), "-" as
// negative, anything else positive (so .5 is positive).
int32_t SignOf(uint8_t c) {
    if (c == '0') return 0;
    if (c == '-') return -1;
    return 1;
}

struct SignRow {
    int32_t a, b, c, d;  // 1, -1, 0; 2 stands for "0 or +1"
    int32_t value;
};

constexpr int32_t kZeroOrPlus = 2;

constexpr SignRow kRows[] = {
    {1, kZeroOrPlus, kZeroOrPlus, 1, 1},
    {kZeroOrPlus, 1, -1, kZeroOrPlus, 2},
    {-1, kZeroOrPlus, kZeroOrPlus, -1, 3},
    {kZeroOrPlus, -1, 1, kZeroOrPlus, 4},
    {-1, kZeroOrPlus, kZeroOrPlus, 1, 5},
    {kZeroOrPlus, -1, -1, kZeroOrPlus, 6},
    {1, kZeroOrPlus, kZeroOrPlus, -1, 7},
    {0, 1, 1, 0, 8},
};

bool Matches(int32_t wanted, int32_t sign) { return wanted == kZeroOrPlus ? sign >= 0 : wanted == sign; }

}  // namespace

int32_t OrientationFromMatrix(const uint8_t* text, int32_t length) {
    if (!text || length < 3) return 1;
    int32_t at = -1;
    for (int32_t i = 0; i + 2 < length; ++i) {
        if (text[i] == ' ' && text[i + 1] == 'c' && text[i + 2] == 'm') {
            at = i;
            break;
        }
    }
    if (at < 0) return 1;
    while (at > 0 && text[at] == ' ') --at;
    // Operands f, e, d, c, b, a, read backwards; signs[5] is a.
    int32_t signs[6];
    for (int32_t k = 0; k < 6; ++k) {
        while (at > 0 && !IsSeparator(text[at])) --at;
        int32_t first = IsSeparator(text[at]) ? at + 1 : at;
        signs[k] = SignOf(text[first]);
        // Operands may be separated by line ends as well as spaces.
        while (at > 0 && IsSeparator(text[at])) --at;
    }
    const int32_t a = signs[5], b = signs[4], c = signs[3], d = signs[2];
    for (const SignRow& row : kRows) {
        if (Matches(row.a, a) && Matches(row.b, b) && Matches(row.c, c) && Matches(row.d, d)) return row.value;
    }
    return 1;
}

bool FirstMatrix(const uint8_t* text, int32_t length, double matrix[6]) {
    if (!text || length < 3) return false;
    int32_t at = -1;
    for (int32_t i = 0; i + 2 < length; ++i) {
        if (text[i] == ' ' && text[i + 1] == 'c' && text[i + 2] == 'm') {
            at = i;
            break;
        }
    }
    if (at < 0) return false;
    // Operands f, e, d, c, b, a, read backwards.
    int32_t end = at;
    for (int32_t k = 5; k >= 0; --k) {
        while (end > 0 && (IsSeparator(text[end - 1]) || text[end - 1] == '\t')) --end;
        int32_t start = end;
        while (start > 0 && !IsSeparator(text[start - 1]) && text[start - 1] != '\t') --start;
        if (start == end || end - start > 30) return false;
        char number[32];
        std::memcpy(number, text + start, static_cast<size_t>(end - start));
        number[end - start] = 0;
        char* stop = nullptr;
        matrix[k] = std::strtod(number, &stop);
        if (stop != number + (end - start)) return false;
        end = start;
    }
    return true;
}

int32_t OrientationFromValues(double a, double b, double c, double d) {
    auto sign = [](double v) { return v > 0 ? 1 : v < 0 ? -1 : 0; };
    const int32_t sa = sign(a), sb = sign(b), sc = sign(c), sd = sign(d);
    for (const SignRow& row : kRows) {
        if (Matches(row.a, sa) && Matches(row.b, sb) && Matches(row.c, sc) && Matches(row.d, sd)) return row.value;
    }
    return 1;
}

int32_t ApplyPageRotate(int32_t value, int32_t rotate) {
    static const int32_t kTurned[8][3] = {
        {4, 3, 2}, {1, 4, 3}, {2, 1, 4}, {3, 2, 1}, {8, 7, 6}, {5, 8, 7}, {6, 5, 8}, {7, 6, 5},
    };
    if (value < 1 || value > 8) return value;
    int32_t column = rotate == 90 ? 0 : rotate == 180 ? 1 : rotate == 270 ? 2 : -1;
    return column < 0 ? value : kTurned[value - 1][column];
}

int32_t ComputeResolution(int32_t pageWidth, int32_t pageHeight, int32_t orientation, int32_t imageWidth,
                          int32_t imageHeight) {
    const int64_t w = pageWidth;
    if (w == 0) return 300;
    if (w == 72 && pageHeight == 72) return 72;
    const int64_t n = orientation % 2 == 1 ? imageWidth : imageHeight;
    const int64_t resolution = (w + 72 * n - 1) / w;
    // Boxes with a negative width and images of no size give no usable figure.
    if (resolution <= 0 || resolution > INT32_MAX) return 300;
    return static_cast<int32_t>(resolution);
}
