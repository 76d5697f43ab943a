// The inline image of a page without XObjects: the first one its content streams hold.
#pragma once

#include <cstdint>

#include "handle/ZamPdfDoc.h"

// Describes the first inline image of the page's content streams, tried in order, in the page's
// fields; its data stays in memory when the content had to be decoded or decrypted. 0, or the
// error of the last stream tried.
int32_t LocateInlineImage(ZamPdfPage* page);
