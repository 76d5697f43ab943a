// PNG files written chunk by chunk into a buffered file, without coding anything: the image data
// is zlib data with PNG's row filters as it stands, each piece of it an IDAT chunk framed where
// it lies in the file's buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "BufferedFile.h"
#include "tools/zampdf/pages/Status.h"

namespace zampdf {

struct PngImage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t bitDepth = 8;
    uint8_t colourType = 0;        // 0 gray, 2 RGB, 3 palette
    std::vector<uint8_t> palette;  // RGB triples of a palette image (the PLTE chunk)
};

// The bytes around a chunk's data: its length and type before it, its check value after it.
constexpr size_t kPngChunkHead = 8;
constexpr size_t kPngChunkFrame = kPngChunkHead + 4;

// The signature, the IHDR chunk and, for a palette image, the PLTE chunk.
Status WritePngHead(BufferedFile& file, const PngImage& image);

// A chunk whose `length` bytes of data already stand at chunk + kPngChunkHead: its length and
// type in front, its check value behind.
void FramePngChunk(uint8_t* chunk, const char* type, uint32_t length);

Status WritePngChunk(BufferedFile& file, const char* type, const uint8_t* data, uint32_t length);

// The IEND chunk that closes the file.
Status WritePngEnd(BufferedFile& file);

}  // namespace zampdf
