#include "reader/DeliveredSize.h"

#include "reader/PageReadState.h"
#include "zampdf.h"

int32_t DeliveredSlotSize(const ZamPdfPage* page, int32_t slot) {
    const PageReading& reading = page->reading;
    const PageReadState* state = reading.delivery;
    if (!state || slot < 0 || slot >= reading.xobjectCount || !reading.imageLengths) return -1;
    if (state->removedCount != 0 || reading.dataEncoding != kEncodingNone) return -1;
    // The stream's parse found "endstream" right behind its stored length, so the file holds
    // the range; an inline image's bytes lie in its content, held whole.
    const int32_t length = reading.imageLengths[slot];
    return length >= 0 ? length : -1;
}

int32_t DeliveredSize(const ZamPdfPage* page, int32_t mode) {
    const PageReading& reading = page->reading;
    const PageReadState* state = reading.delivery;
    if (!state) return -1;
    const int32_t slots = mode == ZAMPDF_IMAGE_MODE_STACKED ? reading.xobjectCount : (reading.xobjectCount > 0 ? 1 : 0);
    int64_t total = 0;
    for (int32_t slot = 0; slot < slots; ++slot) {
        const int32_t size = DeliveredSlotSize(page, slot);
        if (size < 0) return -1;
        total += size;
    }
    // The globals come first, and only in front of image data.
    const DeliveryPrefix& prefix = state->prefix;
    if (prefix.objectNumber && total > 0) {
        if (prefix.removedCount != 0 || prefix.length < 0) return -1;
        total += prefix.length;
    }
    return total > INT32_MAX ? -1 : static_cast<int32_t>(total);
}
