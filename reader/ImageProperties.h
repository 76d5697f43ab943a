// The readers of an image stream's dictionary: size, bits, inversion, colour space with its
// colour map, and where the image bytes lie. Called in a fixed order by the image location;
// each returns 0 or a negative error and the first error ends the image.
#pragma once

#include <cstdint>

#include "handle/ZamPdfDoc.h"
#include "reader/ImageDescription.h"

class PdfArray;
class PdfDictionary;
class PdfStream;

// /Width or /W; /Height or /H. ZAMPDF_ERR_FORMAT when neither is a number.
int32_t ReadImageWidth(const PdfDictionary& stream, ImageDescription& record);
int32_t ReadImageHeight(const PdfDictionary& stream, ImageDescription& record);
// /ImageMask true gives 1 bit; otherwise /BitsPerComponent or /BPC, ZAMPDF_ERR_FORMAT without.
int32_t ReadImageBits(const PdfDictionary& stream, ImageDescription& record);
// The page's decodeInverted: /Decode (or /D) [1 0] on a one-component image. Always 0.
int32_t ReadImageDecode(ZamPdfPage* page, const PdfDictionary& stream);
// Samples per pixel into the record; colorMapCount, rgbSource and the document's colorMap for an
// Indexed space. ZAMPDF_ERR_COLOR_SPACE for a colour space the driver does not support,
// ZAMPDF_ERR_FORMAT for a malformed one.
int32_t ReadColorSpace(ZamPdfPage* page, const PdfDictionary& stream, ImageDescription& record);
// The data's file offset and length in slot; for ASCII85 data the length ends before "~>". For
// JBIG2 data with /JBIG2Globals, where the globals stream lies and the filters removed from it
// (delivered before the first image's data); JBIG2 data in another slot than the first is
// refused (ZAMPDF_ERR_COLOR_SPACE): stacked JBIG2 pages are no JBIG2 stream.
int32_t ReadDataLocation(ZamPdfPage* page, PdfStream& stream, int32_t slot, int32_t dataEncoding);

// A JPEG 2000 image whose dictionary leaves its bits (bits) or its colour space (colour) to its
// data: those read from the JP2 header or the codestream's SIZ at the start of the data in slot,
// as delivered (ReadDataLocation first). Samples come from the colr box's enumerated colour
// space, else the component count; four are CMYK, told as separated. ZAMPDF_ERR_FORMAT, with
// what could not be read in the error text, when the data's first 64 KiB do not tell them;
// ZAMPDF_ERR_COLOR_SPACE for a component count no photometric names.
int32_t ReadJpxDescription(ZamPdfPage* page, const PdfStream& stream, int32_t slot, bool bits, bool colour,
                           ImageDescription& record);

// Leaves "filter chain ... not supported" in the document's error text for an image whose
// filters the host cannot be told about.
void RefuseFilterChain(ZamPdfPage* page, const PdfDictionary& stream);

// The filters the record removes become those of the page's delivery.
void SetRemovedStages(ZamPdfPage* page, const ImageDescription& record);
