// Names for the numbers a read page's tags hold, for scripts and people: compression and
// photometric interpretation by the names info prints, orientation as the turn and flip it means.
#pragma once

#include <cstdint>

namespace zampdf {

// "ccitt-g3", "ccitt-g4", "jpeg", "lzw", "flate", "none", "jpx", "jbig2"; nullptr for a value
// the driver does not give.
const char* CompressionName(int32_t compression);
// "white-is-zero", "black-is-zero", "rgb", "palette", "separated", "cielab", "jpeg-color";
// nullptr for a value the driver does not give.
const char* PhotometricName(int32_t photometric);

// What the driver's orientation value (1 to 8) asks of a viewer: mirror the stored image left
// to right when flip is set, then turn it clockwise by rotation degrees (0, 90, 180 or 270).
struct Placement {
    int rotation = 0;
    bool flip = false;
};
// The placement of a value 1 to 8; upright for any other.
Placement PlacementOf(int32_t orientation);

}  // namespace zampdf
