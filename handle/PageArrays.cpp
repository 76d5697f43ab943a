#include "handle/PageArrays.h"

#include "support/Memory.h"

int32_t ArrayCount(ZamTag* tag) {
    int32_t count = 0;
    if (!tag || TagGetCount(tag, &count) < 0) return 0;
    return count;
}

int32_t ArrayInsertElement(ZamTag* tag, int32_t k, int32_t value) {
    int32_t count = ArrayCount(tag);
    if (k < 1) return ZAMPDF_ERR_RANGE;
    if (k >= count) return TagSetValues(tag, k, ZAM_LONG, 1, &value);
    int32_t moving = count - k;
    auto* copy = static_cast<int32_t*>(MemAlloc(sizeof(int32_t) * static_cast<size_t>(moving), 0));
    if (!copy) return ZAMPDF_ERR_MEMORY;
    int32_t result = TagGetValues(tag, k, ZAM_LONG, moving, copy);
    if (result >= 0) result = TagSetCount(tag, count + 1);
    if (result >= 0) result = TagSetValues(tag, k + 1, ZAM_LONG, moving, copy);
    if (result >= 0) result = TagSetValues(tag, k, ZAM_LONG, 1, &value);
    MemFree(copy);
    return result < 0 ? result : 0;
}

int32_t ArrayRemoveElement(ZamTag* tag, int32_t k) {
    int32_t count = ArrayCount(tag);
    if (k < 1 || k >= count) return ZAMPDF_ERR_RANGE;
    for (int32_t i = k + 1; i < count; ++i) {
        int32_t value = 0;
        int32_t result = TagGetValues(tag, i, ZAM_LONG, 1, &value);
        if (result >= 0) result = TagSetValues(tag, i - 1, ZAM_LONG, 1, &value);
        if (result < 0) return result;
    }
    return TagSetCount(tag, count - 1);
}
