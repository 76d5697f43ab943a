// What `zampdf extract` writes, checked against the real tools: the pixels of each page's file
// against pdfimages' picture of the page's image, and the stored strip of a TIFF file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace interop {

// The first strip of a TIFF file as stored; empty when it cannot be read.
std::vector<uint8_t> RawStrip(const std::string& path);

// The pixels two pictures differ in (ImageMagick's compare -metric AE), "0" when none, with
// colour values within fuzz percent counted as equal.
std::string Differences(const std::string& a, const std::string& b, const char* fuzz = "0");

// Extracts every page of the file to root-NNN.* and compares each with the picture
// `pdfimages -png -p` makes of the page's first image: equal pixels, in the same places (JPEG
// data, decoded by two decoders, within 3 %). *pages, when given, is the number of pages
// compared.
void ExpectPixelsOfPdfimages(const std::string& pdf, const std::string& root, int* pages = nullptr);

}  // namespace interop
