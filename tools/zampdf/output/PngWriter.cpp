/*
 * Lays out PNG chunks as a big-endian length, a four-letter type, the data and a CRC-32. A chunk
 * is either framed in place around data already in memory or sent to a BufferedFile in pieces. The
 * caller writes the head, then the image data's chunks, then the end.
 */
#include "PngWriter.h"

#include <libdeflate.h>

#include <cstring>

namespace zampdf {
namespace {

void PutBig32(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v >> 24);
    at[1] = static_cast<uint8_t>(v >> 16);
    at[2] = static_cast<uint8_t>(v >> 8);
    at[3] = static_cast<uint8_t>(v);
}

}  // namespace

// The check value covers type and data but not the length. For 100 bytes of data it runs over 104
// bytes from offset 4 and is stored at offset 108, so the caller needs 112 bytes at `chunk`.
void FramePngChunk(uint8_t* chunk, const char* type, uint32_t length) {
    PutBig32(chunk, length);
    std::memcpy(chunk + 4, type, 4);
    PutBig32(chunk + kPngChunkHead + length, libdeflate_crc32(0, chunk + 4, size_t{length} + 4));
}

Status WritePngChunk(BufferedFile& file, const char* type, const uint8_t* data, uint32_t length) {
    uint8_t head[kPngChunkHead];
    PutBig32(head, length);
    std::memcpy(head + 4, type, 4);
    uint32_t crc = libdeflate_crc32(0, head + 4, 4);
    // The first result is passed in as the start value, which gives the same check value as one
    // run over type and data together.
    if (length) crc = libdeflate_crc32(crc, data, length);
    uint8_t tail[4];
    PutBig32(tail, crc);
    Status status = file.write(head, sizeof head);
    if (status.ok() && length) status = file.write(data, length);
    if (status.ok()) status = file.write(tail, sizeof tail);
    return status;
}

Status WritePngHead(BufferedFile& file, const PngImage& image) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Status status = file.write(kSignature, sizeof kSignature);
    if (!status.ok()) return status;
    uint8_t header[13];
    PutBig32(header, image.width);
    PutBig32(header + 4, image.height);
    header[8] = image.bitDepth;
    header[9] = image.colourType;
    header[10] = header[11] = header[12] = 0;  // deflate, adaptive filtering, no interlace
    status = WritePngChunk(file, "IHDR", header, sizeof header);
    // The palette has to stand before the first IDAT chunk, so it is written here.
    if (!status.ok() || image.colourType != 3) return status;
    return WritePngChunk(file, "PLTE", image.palette.data(), static_cast<uint32_t>(image.palette.size()));
}

Status WritePngEnd(BufferedFile& file) { return WritePngChunk(file, "IEND", nullptr, 0); }

}  // namespace zampdf
