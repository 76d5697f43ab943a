// Until the reader is built, an existing file is reported as not supported: nothing is read, and
// the document open closes the file again.
#include "reader/OpenExisting.h"

int32_t OpenExistingDocument(ZamPdfDoc*) { return ZAMPDF_ERR_FORMAT; }
