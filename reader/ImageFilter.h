// The /Filter and /DecodeParms of image streams and colour lookup tables: the compression kind
// the host decodes, the text encoding the driver removes, and the decode parameters the host
// must know to decode the data as delivered.
#pragma once

#include <cstdint>
#include <string>

#include "pdf/PdfFilterChain.h"
#include "reader/ImageDescription.h"

class PdfDictionary;

// Fills the record's filter kind (the chain's last filter, which the host decodes, or none),
// the filters the driver removes in front of it (ASCIIHex, ASCII85, RunLength, Flate, LZW; a
// last RunLength or text encoding too), the data encoding of a first text encoding, predictor,
// T4 options and black-is-1 flag. 0; ZAMPDF_ERR_FORMAT for a malformed entry;
// ZAMPDF_ERR_COLOR_SPACE for data the host cannot be told how to decode: a filter the driver
// does not know, a compression in front of another that is not one the driver removes, a
// predictor on a removed filter, more than kMaxRemovedStages removed, decode parameters TIFF has
// no tag for.
int32_t ReadImageFilter(const PdfDictionary& stream, ImageDescription& record);

// The image's /Filter (or /F) as the error text shows it: a name, or the names of an array in
// brackets ("[/FlateDecode /JPXDecode]"); empty without one.
std::string FilterChainText(const PdfDictionary& stream);

// The row parameters read by ReadImageFilter against the image's own size, bits and samples: 0,
// or ZAMPDF_ERR_COLOR_SPACE when the rows they describe are not the image's rows.
int32_t CheckDecodeParameters(const ImageDescription& record);

// The filter of a colour lookup table stream: 0 with filtered false when it has none (or an entry
// that is neither a name nor an array), or true with the one filter of its name or one-name
// array, which must be /ASCIIHexDecode, /ASCII85Decode, /FlateDecode or /LZWDecode; anything
// else ZAMPDF_ERR_FORMAT.
int32_t ReadLookupFilter(const PdfDictionary& stream, bool& filtered, FilterType& type);
