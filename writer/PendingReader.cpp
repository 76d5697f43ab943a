// The reading side of the driver that opening existing files and reading pages need: until it is
// built, an existing file and a page to read are reported as not supported, and nothing is read
// or written.
#include "reader/OpenExisting.h"
#include "reader/PageImage.h"

int32_t OpenExistingDocument(ZamPdfDoc*) { return ZAMPDF_ERR_FORMAT; }

int32_t OpenPageForReading(ZamPdfPage*, int32_t) { return ZAMPDF_ERR_FORMAT; }
