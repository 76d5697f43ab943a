#include "Orientation.h"

namespace zampdf {

int32_t DriverOrientation(int tiffOrientation) {
    // Index: TIFF orientation; value: the driver's placement that shows the same picture.
    static const int32_t kDriver[9] = {1, 1, 5, 3, 7, 6, 4, 8, 2};
    return tiffOrientation >= 1 && tiffOrientation <= 8 ? kDriver[tiffOrientation] : 1;
}

int TiffOrientation(int32_t driverOrientation) {
    static const int kTiff[9] = {1, 1, 8, 3, 6, 2, 5, 4, 7};
    return driverOrientation >= 1 && driverOrientation <= 8 ? kTiff[driverOrientation] : 1;
}

}  // namespace zampdf
