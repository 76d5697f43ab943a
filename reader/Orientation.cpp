#include "reader/Orientation.h"

#include <cmath>
#include <cstdio>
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
    // A turn computed in floating point leaves a trace where it should leave 0 (cos 90 degrees
    // is 6e-17): a value that small beside the largest counts as 0.
    const double largest = std::fmax(std::fmax(std::fabs(a), std::fabs(b)), std::fmax(std::fabs(c), std::fabs(d)));
    const double zero = largest * 1e-9;
    auto sign = [zero](double v) { return v > zero ? 1 : v < -zero ? -1 : 0; };
    const int32_t sa = sign(a), sb = sign(b), sc = sign(c), sd = sign(d);
    for (const SignRow& row : kRows) {
        if (Matches(row.a, sa) && Matches(row.b, sb) && Matches(row.c, sc) && Matches(row.d, sd)) return row.value;
    }
    return 1;
}

namespace {

bool IsContentWhitespace(uint8_t c) { return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool IsContentDelimiter(uint8_t c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
           c == '%';
}
bool IsRegular(uint8_t c) { return !IsContentWhitespace(c) && !IsContentDelimiter(c); }

// The longest number read as written; a longer one is shortened to as many characters first.
constexpr int32_t kNumberText = 30;
// The integer digits kept of a longer number; the others are counted as a power of ten.
constexpr int32_t kIntegerDigits = 20;

// A PDF number (digits, one sign first, a point; strtod reads up to a second point): its value;
// false for anything else. A number has no limit of length (pypdf writes the trace of a turn as
// 0.00000000000000003061616997868383): past kNumberText characters its fraction is cut short,
// and an integer part of more than kIntegerDigits digits keeps those and the power of ten of
// the rest.
bool NumberOf(const uint8_t* token, int32_t length, double* value) {
    if (length <= 0) return false;
    bool digit = false;
    int32_t point = -1;
    for (int32_t i = 0; i < length; ++i) {
        const uint8_t c = token[i];
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.') {
            if (point < 0) point = i;
        } else if (!((c == '-' || c == '+') && i == 0)) {
            return false;
        }
    }
    if (!digit) return false;
    char number[kNumberText + 8];
    int32_t size = length < kNumberText ? length : kNumberText;
    std::memcpy(number, token, static_cast<size_t>(size));
    const int32_t digitsFrom = token[0] == '-' || token[0] == '+' ? 1 : 0;
    const int32_t integerDigits = (point < 0 ? length : point) - digitsFrom;
    if (length > kNumberText && integerDigits > kIntegerDigits) {
        size = digitsFrom + kIntegerDigits;
        size += std::snprintf(number + size, sizeof number - static_cast<size_t>(size), "e%d",
                              static_cast<int>(integerDigits - kIntegerDigits));
    }
    number[size] = 0;
    *value = std::strtod(number, nullptr);
    return true;
}

bool IsOperator(const uint8_t* token, int32_t length, const char* name) {
    return static_cast<size_t>(length) == std::strlen(name) && std::memcmp(token, name, static_cast<size_t>(length)) == 0;
}

// The position after the EI that ends an inline image whose BI ends at `at`: the data between ID
// and EI is binary and is not read as operators. `length` when there is none.
int32_t SkipInlineImage(const uint8_t* text, int32_t length, int32_t at) {
    bool data = false;
    for (int32_t i = at; i + 1 < length; ++i) {
        const bool before = i == 0 || IsContentWhitespace(text[i - 1]);
        const bool after = i + 2 == length || IsContentWhitespace(text[i + 2]);
        if (!before || !after) continue;
        if (!data && text[i] == 'I' && text[i + 1] == 'D') {
            data = true;
            i += 2;
        } else if (data && text[i] == 'E' && text[i + 1] == 'I') {
            return i + 2;
        }
    }
    return length;
}

}  // namespace

ContentDraw NextContentDraw(const uint8_t* text, int32_t length, int32_t& at, ContentTransform& state) {
    state.drawAt = -1;
    if (!text) return ContentDraw::kNone;
    while (at < length) {
        const uint8_t c = text[at];
        if (IsContentWhitespace(c)) {
            ++at;
            continue;
        }
        if (c == '%') {
            while (at < length && text[at] != '\n' && text[at] != '\r') ++at;
            continue;
        }
        if (c == '(') {
            // A literal string: balanced parentheses, a backslash escaping the next byte.
            int32_t open = 0;
            for (; at < length; ++at) {
                if (text[at] == '\\') {
                    ++at;
                } else if (text[at] == '(') {
                    ++open;
                } else if (text[at] == ')' && --open == 0) {
                    ++at;
                    break;
                }
            }
            state.operandCount = 0;
            state.nameLength = 0;
            continue;
        }
        if (c == '<' && (at + 1 >= length || text[at + 1] != '<')) {
            while (at < length && text[at] != '>') ++at;
            ++at;
            state.operandCount = 0;
            state.nameLength = 0;
            continue;
        }
        if (c == '/') {
            // A name: the operand of Do when one follows.
            state.nameAt = at;
            ++at;
            while (at < length && IsRegular(text[at])) ++at;
            state.nameLength = at - state.nameAt;
            state.operandCount = 0;
            continue;
        }
        if (IsContentDelimiter(c)) {
            ++at;
            state.operandCount = 0;
            state.nameLength = 0;
            continue;
        }
        const int32_t start = at;
        while (at < length && IsRegular(text[at])) ++at;
        const uint8_t* token = text + start;
        const int32_t size = at - start;
        double value = 0;
        if (NumberOf(token, size, &value)) {
            if (state.operandCount == 6) {
                std::memmove(state.operands, state.operands + 1, 5 * sizeof(double));
                state.operandCount = 5;
            }
            state.operands[state.operandCount++] = value;
            state.nameLength = 0;
            continue;
        }
        ContentDraw draw = ContentDraw::kNone;
        if (IsOperator(token, size, "cm") && state.operandCount == 6) {
            // The new transformation applies before the one in force (PDF composes row vectors).
            const double* m = state.operands;
            const double* t = state.matrix;
            const double a = m[0] * t[0] + m[1] * t[2], b = m[0] * t[1] + m[1] * t[3];
            const double c2 = m[2] * t[0] + m[3] * t[2], d = m[2] * t[1] + m[3] * t[3];
            state.matrix[0] = a;
            state.matrix[1] = b;
            state.matrix[2] = c2;
            state.matrix[3] = d;
        } else if (IsOperator(token, size, "q")) {
            if (state.depth < ContentTransform::kDepth) std::memcpy(state.saved[state.depth], state.matrix, sizeof state.matrix);
            ++state.depth;
        } else if (IsOperator(token, size, "Q")) {
            // A Q without its q restores nothing.
            if (state.depth > 0 && --state.depth < ContentTransform::kDepth) {
                std::memcpy(state.matrix, state.saved[state.depth], sizeof state.matrix);
            }
        } else if (IsOperator(token, size, "Do")) {
            if (state.nameLength > 0) draw = ContentDraw::kXObject;
        } else if (IsOperator(token, size, "BI")) {
            state.drawAt = start;
            at = SkipInlineImage(text, length, at);
            draw = ContentDraw::kInline;
        }
        state.operandCount = 0;
        if (draw != ContentDraw::kXObject) state.nameLength = 0;
        if (draw != ContentDraw::kNone) return draw;
    }
    return ContentDraw::kNone;
}

void ScanContentTransform(const uint8_t* text, int32_t length, ContentTransform& state) {
    int32_t at = 0;
    while (!state.drawn) {
        const ContentDraw draw = NextContentDraw(text, length, at, state);
        if (draw == ContentDraw::kNone) return;
        if (draw == ContentDraw::kXObject || state.inlineDraws) state.drawn = true;
    }
}

int32_t ApplyPageRotate(int32_t value, int32_t rotate) {
    static const int32_t kTurned[8][3] = {
        {4, 3, 2}, {1, 4, 3}, {2, 1, 4}, {3, 2, 1}, {8, 7, 6}, {5, 8, 7}, {6, 5, 8}, {7, 6, 5},
    };
    if (value < 1 || value > 8) return value;
    // /Rotate is any multiple of 90, turning clockwise: -90 is 270 and 450 is 90, as viewers
    // show them. Other values turn nothing.
    const int32_t turn = rotate % 360 < 0 ? rotate % 360 + 360 : rotate % 360;
    int32_t column = turn == 90 ? 0 : turn == 180 ? 1 : turn == 270 ? 2 : -1;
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

int32_t ComputeResolution(double boxWidth, double boxHeight, int32_t orientation, int32_t imageWidth,
                          int32_t imageHeight) {
    if (!(boxWidth > 0) || boxWidth > INT32_MAX) return 300;
    if (boxWidth == 72 && boxHeight == 72) return 72;
    if (boxWidth == std::floor(boxWidth)) {
        // The 72 x 72 box is decided above: the height no longer matters.
        return ComputeResolution(static_cast<int32_t>(boxWidth), 0, orientation, imageWidth, imageHeight);
    }
    const double n = orientation % 2 == 1 ? imageWidth : imageHeight;
    const double resolution = std::ceil(72.0 * n / boxWidth * (1 - 1e-9));
    if (!(resolution > 0) || resolution > INT32_MAX) return 300;
    return static_cast<int32_t>(resolution);
}

int32_t ResolutionAlong(int32_t samples, double length, int32_t otherwise) {
    if (!(length > 0) || samples <= 0) return otherwise;
    // Producers write the drawn length rounded to a few decimals either way (a 204 dpi fax 1728
    // samples wide is drawn 609.882 points, 204.0001 dpi): a figure within a ten-thousandth of a
    // whole number is that number; any other is rounded up, as the box rules round.
    const double exact = 72.0 * samples / length;
    const double nearest = std::round(exact);
    const double resolution = std::fabs(exact - nearest) <= exact * 1e-4 ? nearest : std::ceil(exact);
    if (!(resolution > 0) || resolution > INT32_MAX) return otherwise;
    return static_cast<int32_t>(resolution);
}
