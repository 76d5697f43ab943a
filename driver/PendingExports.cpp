// Table slots whose behaviour is not built yet: each reports the structure as unsupported.
#include "zampdf.h"

extern "C" {

int32_t ZamPdfPageRead(ZamPdfPage*, void*, int32_t) { return ZAMPDF_ERR_FORMAT; }
int32_t ZamPdfPageGetData(ZamPdfPage*, ZamTag*, int32_t, int32_t, int32_t, void*) { return ZAMPDF_ERR_FORMAT; }

}  // extern "C"
