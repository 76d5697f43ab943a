// The transformation a page's content draws its image in: one scan of a content stream as
// decoded and decrypted, and the orientation pass over the page's content streams.
#pragma once

#include <cstdint>

#include "handle/ZamPdfDoc.h"
#include "reader/Orientation.h"
#include "reader/StreamCipher.h"

class PdfStream;

// The cipher of a content stream of object objectNumber decrypted whole in memory.
void PrepareContentCipher(ZamPdfPage* page, StreamCipher* cipher, int32_t objectNumber);

// Decodes the content stream (object objectNumber) into the page's content buffers and carries
// transform on over it. A content that cannot be decoded leaves transform as it was. 0, or
// ZAMPDF_ERR_MEMORY.
int32_t ScanContentMatrix(ZamPdfPage* page, PdfStream& stream, int32_t objectNumber, ContentTransform& transform);

// Sets the page's orientation from the transformation its content streams draw their first
// XObject in, turned by /Rotate, the drawn width of the image's rows, and the first content
// stream's matrix alone (firstContentMatrix, for an image wrapped in forms). Every stream is
// loaded and decoded: one that cannot be read is the error returned.
int32_t OrientationPass(ZamPdfPage* page);
