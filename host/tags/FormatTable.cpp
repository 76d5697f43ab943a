// Format-table operations of the tag library: the host's walk of a driver's static table of
// pixel types and compressions, with the default tags of a choice from the driver's callback.
#include <cstdio>
#include <cstring>

#include "zamtiffn.h"

namespace {

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(ZamFormatPixelType) == 144, "the host's pixel-type entry");
static_assert(sizeof(ZamFormatTable) == 2336, "the host's format table");
#endif

const ZamFormatTable* CheckedTable(const void* table) {
    auto* format = static_cast<const ZamFormatTable*>(table);
    if (!format || format->one != 1 || format->marker != 0xFFFF || format->pixelTypeCount < 0 ||
        format->pixelTypeCount > ZAM_FORMAT_MAX_PIXEL_TYPES) {
        return nullptr;
    }
    for (int32_t k = 0; k < format->pixelTypeCount; ++k) {
        int32_t n = format->pixelTypes[k].compressionCount;
        if (n < 0 || n > ZAM_FORMAT_MAX_COMPRESSIONS) return nullptr;
    }
    return format;
}

void CopyName(char* name, const char* text) {
    if (!name) return;
    if (!text) text = "";
    size_t length = strnlen(text, ZAM_FORMAT_NAME_SIZE - 1);
    std::memcpy(name, text, length);
    name[length] = '\0';
}

}  // namespace

extern "C" {

int32_t FormatTableCount(int32_t a, int32_t, uint16_t* count, int32_t, const void* table) {
    if (count) *count = 0;
    const ZamFormatTable* format = CheckedTable(table);
    if (!format || a < 0 || a > format->pixelTypeCount) return ZAMTAG_ERR_PARAM;
    int32_t result = a == 0 ? format->pixelTypeCount : format->pixelTypes[a - 1].compressionCount;
    if (count) *count = static_cast<uint16_t>(result);
    return result;
}

int32_t FormatTableName(int32_t a, int32_t b, int32_t c, char* name, int32_t* value, int32_t fixed,
                        const void* table, ZamTagDefaultsFn defaults) {
    if (name) name[0] = '\0';
    if (value) *value = 0;
    const ZamFormatTable* format = CheckedTable(table);
    if (!format || a < 0 || a > format->pixelTypeCount || b < 0 || c < 0) return ZAMTAG_ERR_PARAM;
    if (a == 0) {
        CopyName(name, format->name);
        if (value) *value = format->format;
        return 0;
    }
    const ZamFormatPixelType& pixelType = format->pixelTypes[a - 1];
    if (b == 0) {
        CopyName(name, pixelType.name);
        if (value) *value = pixelType.code;
        return 0;
    }
    if (b > pixelType.compressionCount) return ZAMTAG_ERR_PARAM;
    const ZamFormatCompression& compression = pixelType.compressions[b - 1];
    if (c == 0) {
        CopyName(name, compression.name);
        if (value) *value = compression.code;
        return 0;
    }
    if (!defaults) return ZAMTAG_ERR_PARAM;
    // The host's record of the choice: the walk's arguments, then the two codes in words 5 and 6.
    int32_t entry[8] = {a, b, c, fixed, 0, pixelType.code, compression.code, 0};
    int32_t out[1 + 2 * ZAM_FORMAT_MAX_DEFAULT_TAGS] = {};
    if (defaults(entry, 0, out) != 0) return ZAMTAG_ERR_PARAM;
    int32_t tags = out[0] < 0 ? 0 : out[0] > ZAM_FORMAT_MAX_DEFAULT_TAGS ? ZAM_FORMAT_MAX_DEFAULT_TAGS : out[0];
    if (c > tags) return ZAMTAG_ERR_PARAM;
    char id[16];
    std::snprintf(id, sizeof(id), "%d", out[1 + 2 * (c - 1)]);
    CopyName(name, id);
    if (value) *value = out[2 + 2 * (c - 1)];
    return 0;
}

}  // extern "C"
