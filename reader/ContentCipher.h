// The cipher of a page's content streams (and forms' content), decrypted whole in memory.
#pragma once

#include <cstdint>

#include "handle/ZamPdfDoc.h"
#include "support/ObjectCipher.h"

// The cipher of a content stream of object objectNumber decrypted whole in memory.
ObjectCipher ContentCipher(ZamPdfPage* page, int32_t objectNumber);
