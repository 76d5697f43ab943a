// Orientation and resolution of a page image. Neither is stored in PDF: the orientation comes
// from the signs of the first cm operation of the page's content and the page's /Rotate, the
// resolution from the image's samples along the page width.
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
// The orientation once the page is turned by rotate degrees (90, 180 or 270; other values and
// orientations outside 1 to 8 stay as they are).
int32_t ApplyPageRotate(int32_t value, int32_t rotate);
// Dots per inch for both axes: 300 without a page width, 72 for a page of 72 x 72 points,
// otherwise 72 times the image samples along the page width over the width, rounded up.
// imageWidth is taken for odd orientations, imageHeight for even ones (the image lies turned).
int32_t ComputeResolution(int32_t pageWidth, int32_t pageHeight, int32_t orientation, int32_t imageWidth,
                          int32_t imageHeight);
