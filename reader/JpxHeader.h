// What JPEG 2000 data says about its image, for an image dictionary that leaves its colour space
// or its bits to the data: a JP2 file's header box, or a raw codestream's SIZ marker segment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct JpxHeader {
    int32_t width = 0;
    int32_t height = 0;
    int32_t components = 0;      // of the codestream (ihdr NC, SIZ Csiz)
    int32_t bits = 0;            // of every component
    // The enumerated colour space of a colr box (16 sRGB, 17 greyscale, 18 sYCC, 12 CMYK), -1
    // when there is none or the colour is given as an ICC profile.
    int32_t enumeratedSpace = -1;
};

// The colours a JP2 enumerated colour space has, 0 for one this reader does not know.
int32_t EnumeratedSpaceColours(int32_t space);

// The header of JPX data from its first size bytes:
// - a JP2 file: the 12-byte signature box, then boxes (length, type; length 1 for a 64-bit
//   length, 0 to the end) up to the "jp2h" superbox, whose "ihdr" gives the height, width,
//   component count and bits (BPC: its low seven bits plus one; 255 means the components differ)
//   and whose first "colr" box of method 1 the enumerated colour space;
// - a codestream: SOC (FF 4F), then SIZ (FF 51) with the image size, Csiz and each component's
//   Ssiz.
// true when the components and the bits were read; otherwise what the data has instead, in words
// ("no JP2 header box (jp2h)", "signed samples").
bool ParseJpxHeader(const uint8_t* data, size_t size, JpxHeader& header, std::string& problem);
