// How many bytes a page opened for reading delivers, where that is known before any is read.
#pragma once

#include <cstdint>

#include "handle/ZamPdfDoc.h"

// The bytes the delivery of image slot gives, as the page's open left it: its stored bytes
// (decrypted: RC4 keeps the length, and AES's plain length, without the vector and the padding,
// was read from its last block at the open) when the driver removes no filter from them; -1 when
// only decoding can tell (ASCIIHex, ASCII85, RunLength, or Flate or LZW in front of the
// compression).
int32_t DeliveredSlotSize(const ZamPdfPage* page, int32_t slot);

// The bytes ReadPageData delivers for the whole page, its first to its last: the slots it
// delivers in its image mode, after the JBIG2 globals in front of them; -1 when any of these is
// not known or the sum does not fit 32 bits.
int32_t DeliveredSize(const ZamPdfPage* page, int32_t mode);
