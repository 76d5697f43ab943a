#include "TagNames.h"

#include "zampdf.h"

namespace zampdf {

const char* CompressionName(int32_t compression) {
    switch (compression) {
    case ZAMPDF_COMPRESSION_NONE: return "none";
    case ZAMPDF_COMPRESSION_CCITT_G3: return "ccitt-g3";
    case ZAMPDF_COMPRESSION_CCITT_G4: return "ccitt-g4";
    case ZAMPDF_COMPRESSION_LZW: return "lzw";
    case ZAMPDF_COMPRESSION_JPEG: return "jpeg";
    case ZAMPDF_COMPRESSION_FLATE: return "flate";
    case ZAMPDF_COMPRESSION_JPX: return "jpx";
    case ZAMPDF_COMPRESSION_JBIG2: return "jbig2";
    default: return nullptr;
    }
}

const char* PhotometricName(int32_t photometric) {
    switch (photometric) {
    case ZAMPDF_PHOTOMETRIC_WHITE_IS_ZERO: return "white-is-zero";
    case ZAMPDF_PHOTOMETRIC_BLACK_IS_ZERO: return "black-is-zero";
    case ZAMPDF_PHOTOMETRIC_RGB: return "rgb";
    case ZAMPDF_PHOTOMETRIC_PALETTE: return "palette";
    case ZAMPDF_PHOTOMETRIC_SEPARATED: return "separated";
    case ZAMPDF_PHOTOMETRIC_CIELAB: return "cielab";
    case ZAMPDF_PHOTOMETRIC_JPEG_COLOR: return "jpeg-color";
    default: return nullptr;
    }
}

Placement PlacementOf(int32_t orientation) {
    // The driver's 1 to 4 are the upright image turned by none, a quarter anticlockwise, a half
    // and a quarter clockwise; 5 to 8 the same turns of the image mirrored left to right. A
    // viewer undoes nothing: it shows the stored image placed so.
    static const int kRotation[4] = {0, 270, 180, 90};
    if (orientation < 1 || orientation > 8) return Placement();
    Placement placement;
    placement.rotation = kRotation[(orientation - 1) % 4];
    placement.flip = orientation >= 5;
    return placement;
}

}  // namespace zampdf
