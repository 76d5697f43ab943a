// Until the reader is built, a page to read is reported as not supported and nothing is read.
#include "reader/PageImage.h"

int32_t OpenPageForReading(ZamPdfPage*, int32_t) { return ZAMPDF_ERR_FORMAT; }
