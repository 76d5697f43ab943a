// The driver's entry table: the 23 exports in the order of the table's slots.
#include <cstring>

#include "zampdf.h"

extern "C" {

int32_t ZamIFSetup(int32_t* version, ZamDriverFn* table) {
    ZamPdfFunctions functions = {ZamPdfNew,           ZamPdfNew2,          ZamPdfFree,           ZamPdfError,
                                 ZamPdfDocOpen,       ZamPdfDocClose,      ZamPdfDocTags,        ZamPdfDocPageCount,
                                 ZamPdfDocPageCheck,  ZamPdfDocPageMove,   ZamPdfDocPageDelete,  ZamPdfPageOpen,
                                 ZamPdfPageReset,     ZamPdfPageClose,     ZamPdfPageTags,       ZamPdfPageRead,
                                 ZamPdfPageWrite,     ZamPdfPageGetData,   ZamPdfGetName,        ZamPdfSetIOFns,
                                 ZamPdfGetIOFns,      ZamPdfGetFormatCount, ZamPdfGetFormatName};
    static_assert(sizeof(ZamPdfFunctions) == ZAMPDF_FUNCTION_COUNT * sizeof(ZamDriverFn),
                  "the driver table has 23 slots");
    if (table) std::memcpy(table, &functions, sizeof(functions));
    if (version) *version = ZAMPDF_INTERFACE_VERSION;
    return 0;
}

}  // extern "C"
