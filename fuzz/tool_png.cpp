// Fuzzes the command-line tool's PNG reader (libpng underneath): the file as `zampdf create`
// reads it, every row converted and encoded again. Chunk CRCs are set right before the file is
// written, so that mutations reach the decoder instead of its CRC check.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/tool_file.h"
#include "tools/zampdf/inputs/Png.h"

namespace {

uint32_t BigEndian32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Every chunk that fits in the bytes gets the CRC of its type and data.
void FixCrcs(std::vector<uint8_t>* bytes) {
    size_t at = 8;
    while (at + 12 <= bytes->size()) {
        const uint32_t length = BigEndian32(bytes->data() + at);
        if (length > bytes->size() - at - 12) break;
        uint8_t* type = bytes->data() + at + 4;
        const uLong crc = crc32(0, type, static_cast<uInt>(length + 4));
        uint8_t* field = type + 4 + length;
        for (int i = 0; i < 4; ++i) field[i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
        at += 12 + static_cast<size_t>(length);
    }
}

// The image data as a PNG reader sees it: the data of the first run of IDAT chunks, joined.
std::vector<uint8_t> ImageData(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> data;
    bool seen = false;
    size_t at = 8;
    while (at + 8 <= bytes.size()) {
        const uint32_t length = BigEndian32(bytes.data() + at);
        const bool idat = std::memcmp(bytes.data() + at + 4, "IDAT", 4) == 0;
        if ((!idat && seen) || std::memcmp(bytes.data() + at + 4, "IEND", 4) == 0) break;
        if (idat) {
            seen = true;
            const size_t end = std::min<size_t>(bytes.size(), at + 8 + static_cast<size_t>(length));
            data.insert(data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at + 8),
                        bytes.begin() + static_cast<std::ptrdiff_t>(end));
        }
        at += 12 + static_cast<size_t>(length);
    }
    return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    std::vector<uint8_t> bytes(input, input + size);
    FixCrcs(&bytes);
    const uint8_t* data = bytes.data();
    const std::string& path = toolfile::Write(data, size);
    zampdf::PageList pages;
    zampdf::Status status = zampdf::ProbePng(path, &pages);
    if (status.ok()) {
        if (pages.size() != 1) toolfile::Fail("a PNG file is not one page");
        const std::vector<uint8_t> imageData = ImageData(bytes);
        toolfile::RunPages(pages, data, size, &imageData);
    } else if (!pages.empty() || status.message().empty()) {
        toolfile::Fail("a refused file gives pages or no reason");
    }
    return 0;
}
