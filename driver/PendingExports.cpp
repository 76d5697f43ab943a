// Table slots whose behaviour is not built yet: each reports the structure as unsupported.
#include "zampdf.h"

extern "C" {

int32_t ZamPdfPageRead(ZamPdfPage*, void*, int32_t) { return ZAMPDF_ERR_FORMAT; }
int32_t ZamPdfPageGetData(ZamPdfPage*, ZamTag*, int32_t, int32_t, int32_t, void*) { return ZAMPDF_ERR_FORMAT; }
int32_t ZamPdfGetName(char* buffer) {
    if (buffer) buffer[0] = '\0';
    return ZAMPDF_ERR_FORMAT;
}
int32_t ZamPdfGetFormatCount(int32_t, int32_t, uint16_t* count) {
    if (count) *count = 0;
    return ZAMPDF_ERR_FORMAT;
}
int32_t ZamPdfGetFormatName(int32_t, int32_t, int32_t, char* name, int32_t* value) {
    if (name) name[0] = '\0';
    if (value) *value = 0;
    return ZAMPDF_ERR_FORMAT;
}

}  // extern "C"
