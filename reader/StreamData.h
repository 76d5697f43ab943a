// The decoded data of the streams the reader itself needs whole (cross-reference streams, object
// streams): the stored bytes read from the file in pieces, decrypted by the object's cipher,
// inflated when the stream has /Filter /FlateDecode, and the predictor of its /DecodeParms
// undone. The result is bounded by the caller; what the stored data holds beyond is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/ObjectCipher.h"

class PdfFile;
class PdfStream;

// Takes decoded bytes as they come: 0 to go on, or an error that ends the decoding.
using StreamDataSink = int32_t (*)(void* context, const uint8_t* data, size_t length);

// The stream's data, length stored bytes from its data offset, decoded into the sink in pieces. 0;
// ZAMPDF_ERR_FORMAT for a filter other than FlateDecode (one name or an array of one), decode
// parameters the predictor refuses, data that is not a valid zlib stream, AES data whose length
// or padding is not valid, or a file that holds fewer bytes; ZAMPDF_ERR_MEMORY when memory runs
// out; the error of the sink as it gives it. A zlib stream cut short gives what it holds.
int32_t ReadStreamData(PdfFile& file, const PdfStream& stream, int32_t length, const ObjectCipher& cipher,
                       StreamDataSink sink, void* context);
// The same into out, at most limit bytes: more is ZAMPDF_ERR_FORMAT.
int32_t ReadStreamData(PdfFile& file, const PdfStream& stream, int32_t length, const ObjectCipher& cipher,
                       size_t limit, std::string& out);
