// What the image readers find out about one image, compared as a whole when images are stacked.
#pragma once

#include <cstdint>

#include "handle/ZamPdfDoc.h"
#include "pdf/PdfFilterChain.h"

// The most filters the driver removes in front of the compression it hands over.
constexpr int32_t kMaxRemovedStages = 4;

struct ImageDescription {
    int32_t width;
    int32_t height;
    int32_t bitsPerSample;
    int32_t samplesPerPixel;
    DataEncoding dataEncoding;
    FilterKind filterKind;
    // Dots per inch along the image's rows and along its columns.
    int32_t resolution;
    int32_t verticalResolution;
    bool imageMask;
    // Decode parameters the host needs to decode the data as delivered: the TIFF predictor
    // (1 none, 2 horizontal differencing, 10 PNG row filters), the TIFF T4 options of CCITT
    // Group 3 data, and whether 1 bits are black in CCITT data.
    int32_t predictor;
    int32_t t4Options;
    bool blackIs1;
    // Row parameters of the decode parameters (0: none to check), compared with the image once
    // its size, bits and samples are known: /Columns of predicted or CCITT data, /Colors and
    // /BitsPerComponent of predicted data.
    int32_t parameterColumns;
    int32_t parameterColors;
    int32_t parameterBits;
    // The filters of the chain the driver removes on delivery, in order: text encodings,
    // RunLength, and Flate or LZW in front of the compression the host decodes.
    FilterType removedStages[kMaxRemovedStages];
    int32_t removedCount;
};

inline bool SameRemovedStages(const ImageDescription& a, const ImageDescription& b) {
    if (a.removedCount != b.removedCount) return false;
    for (int32_t k = 0; k < a.removedCount && k < kMaxRemovedStages; ++k) {
        if (a.removedStages[k] != b.removedStages[k]) return false;
    }
    return true;
}

inline bool SameDescription(const ImageDescription& a, const ImageDescription& b) {
    return a.width == b.width && a.height == b.height && a.bitsPerSample == b.bitsPerSample &&
           a.samplesPerPixel == b.samplesPerPixel && a.dataEncoding == b.dataEncoding &&
           a.filterKind == b.filterKind && a.resolution == b.resolution &&
           a.verticalResolution == b.verticalResolution && a.imageMask == b.imageMask &&
           a.predictor == b.predictor && a.t4Options == b.t4Options && a.blackIs1 == b.blackIs1 &&
           SameRemovedStages(a, b);
}
