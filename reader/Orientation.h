// Orientation and resolution of a page image. Neither is stored in PDF: the orientation comes
// from the transformation the page's content is in when it draws its image (the cm operations
// before it) and the page's /Rotate, the resolution from the image's samples along the page width.
#pragma once

#include <cstdint>

// The orientation (1 to 8) given by the signs of a, b, c and d of the first " cm" in the text;
// 1 when there is none or no row of signs matches.
int32_t OrientationFromMatrix(const uint8_t* text, int32_t length);
// The six operands of the first " cm" in the text as numbers; false when there is none or an
// operand is not a number.
bool FirstMatrix(const uint8_t* text, int32_t length, double matrix[6]);
// The orientation that the signs of a matrix's a, b, c and d give (the rows OrientationFromMatrix
// matches), for matrices combined from several; 1 when no row matches.
int32_t OrientationFromValues(double a, double b, double c, double d);
// The linear part (a b c d) of the transformation a content stream is in when it first draws an
// XObject ("Do"): the cm operations before it composed, q and Q saving and restoring it. Fed the
// page's content streams in order, it carries on from one to the next until an XObject is drawn
// (or, with inlineDraws, an inline image).
// Strings, names, arrays, dictionaries, comments and inline images are stepped over.
struct ContentTransform {
    static constexpr int32_t kDepth = 32;  // q levels saved; deeper ones are counted only
    double matrix[4] = {1, 0, 0, 1};
    double saved[kDepth][4] = {};
    int32_t depth = 0;
    bool drawn = false;  // a Do was reached: later operations no longer count
    bool inlineDraws = false;  // an inline image's BI counts as drawing, as Do does
    double operands[6] = {};
    int32_t operandCount = 0;
    // The last name read, while it can still be the operand of Do: its offset (the slash) and
    // length in the text; length 0 when there is none.
    int32_t nameAt = 0;
    int32_t nameLength = 0;
    // Where the BI of the inline image just returned begins; -1 otherwise.
    int32_t drawAt = -1;
};
void ScanContentTransform(const uint8_t* text, int32_t length, ContentTransform& state);

// What the content draws next.
enum class ContentDraw { kNone, kXObject, kInline };
// Reads the content from at up to and including its next drawing operator, carrying the
// transformation on, and leaves at just after it: kXObject for Do (its name at nameAt, nameLength),
// kInline for an inline image (its BI at drawAt; at after its EI), kNone at the end of the text.
ContentDraw NextContentDraw(const uint8_t* text, int32_t length, int32_t& at, ContentTransform& state);

// The orientation once the page is turned by rotate degrees (a multiple of 90, taken modulo 360
// as viewers do: -90 turns as 270; other values and orientations outside 1 to 8 stay as they are).
int32_t ApplyPageRotate(int32_t value, int32_t rotate);
// Dots per inch for both axes: 300 without a page width, 72 for a page of 72 x 72 points,
// otherwise 72 times the image samples along the page width over the width, rounded up.
// imageWidth is taken for odd orientations, imageHeight for even ones (the image lies turned).
int32_t ComputeResolution(int32_t pageWidth, int32_t pageHeight, int32_t orientation, int32_t imageWidth,
                          int32_t imageHeight);
// The same from a box of any size in points, fractions kept: a whole width gives exactly the
// figure above; a fractional one 72 times the samples over the width, rounded up (a figure within
// a billionth of a whole number is that number, so that 2480 samples over A4's 595.2 points are
// 300 dpi).
int32_t ComputeResolution(double boxWidth, double boxHeight, int32_t orientation, int32_t imageWidth,
                          int32_t imageHeight);
// Dots per inch of samples drawn over length points: a figure within a ten-thousandth of a whole
// number is that number, any other is rounded up; otherwise when the length is not positive or
// the figure not a usable count.
int32_t ResolutionAlong(int32_t samples, double length, int32_t otherwise);
