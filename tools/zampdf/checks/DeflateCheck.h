// The check of zlib data carried into the PDF as it stands (a TIFF's Deflate strip): inflated
// to its end in pieces, to nowhere, since libtiff would stop once it has the rows and miss damage
// after them, and the end of the stream carries its check value.
#pragma once

#include <cstdint>

#include "tools/zampdf/inputs/InputFile.h"
#include "tools/zampdf/pages/Status.h"

namespace zampdf {

// The `length` bytes at `offset` of the file, which must inflate to at least `need` bytes and end
// with their stream; an error without the data's name otherwise ("is damaged: ...").
Status VerifyDeflateData(InputFile& file, uint64_t offset, uint64_t length, uint64_t need);

}  // namespace zampdf
