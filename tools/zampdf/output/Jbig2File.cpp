/*
 * Defines the header bytes once, so that every includer shares them.
 */
#include "Jbig2File.h"

namespace zampdf {

const uint8_t kJbig2FileHeader[13] = {0x97, 'J', 'B', '2', 0x0D, 0x0A, 0x1A, 0x0A, 0x01, 0, 0, 0, 1};

}  // namespace zampdf
