// Format-table operations of the tag library. A driver hands its static format table by
// address; the walk of its entries arrives with the format catalogue.
#include "zamtiffn.h"

extern "C" {

int32_t FormatTableCount(int32_t, int32_t, uint16_t* count, int32_t, const void* table) {
    if (count) *count = 0;
    return table ? 0 : ZAMTAG_ERR_PARAM;
}

int32_t FormatTableName(int32_t, int32_t, int32_t, char* name, int32_t* value, int32_t, const void* table,
                        ZamTagDefaultsFn) {
    if (name) name[0] = '\0';
    if (value) *value = 0;
    return table ? 0 : ZAMTAG_ERR_PARAM;
}

}  // extern "C"
