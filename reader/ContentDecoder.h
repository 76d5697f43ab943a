// Content streams decoded whole into the page's buffers (what a page draws, inline images).
#pragma once

#include <cstdint>

#include "handle/ZamPdfDoc.h"
#include "support/ObjectCipher.h"

class PdfStream;

// Content decodes into at most 80 times its stored size, never more than this.
constexpr int32_t kContentCapacityLimit = 4 * 1024 * 1024;

// The bytes of a content stream into the page's contentData and contentLength. A stream with a
// /Filter (a name or an array of names) is decoded through its whole chain, each stage's
// predictor undone, and contentInMemory set; with no filter the stored bytes are taken as they
// are. A chain holding a filter no decoder here knows (CCITT, DCT, any other) or more stages than
// the pipeline stacks is ZAMPDF_ERR_FORMAT, and so is content that fills its whole buffer (it may
// have been cut). cipher (one that passes bytes unchanged when the document is not encrypted) is
// the stream's object's; an active one sets contentInMemory too, as the bytes in memory then
// differ from those in the file. AES content whose length or padding is not valid is
// ZAMPDF_ERR_FORMAT.
int32_t DecodeContent(ZamPdfPage* page, PdfStream& stream, const ObjectCipher& cipher);
