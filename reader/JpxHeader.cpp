#include "reader/JpxHeader.h"

#include <cstring>

namespace {

uint32_t Big16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }

uint32_t Big32(const uint8_t* p) { return Big16(p) << 16 | Big16(p + 2); }

bool BoxIs(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// The bits of a component from its depth byte (ihdr BPC, SIZ Ssiz): the low seven bits plus one;
// signed samples (the high bit) are refused, as no host is told of them.
bool ComponentBits(uint8_t depth, int32_t& bits, std::string& problem) {
    if (depth & 0x80) {
        problem = "signed samples";
        return false;
    }
    bits = (depth & 0x7F) + 1;
    return true;
}

bool ParseCodestream(const uint8_t* data, size_t size, JpxHeader& header, std::string& problem) {
    // SOC, SIZ marker, Lsiz, Rsiz, Xsiz, Ysiz, XOsiz, YOsiz, XTsiz, YTsiz, XTOsiz, YTOsiz, Csiz.
    constexpr size_t kFixed = 2 + 2 + 2 + 2 + 8 * 4 + 2;
    if (size < kFixed || Big16(data + 2) != 0xFF51) {
        problem = "no whole codestream SIZ marker segment";
        return false;
    }
    const uint32_t width = Big32(data + 8) - Big32(data + 16);
    const uint32_t height = Big32(data + 12) - Big32(data + 20);
    const uint32_t components = Big16(data + 40);
    if (components == 0 || size < kFixed + 3 * components || Big16(data + 4) < 38 + 3 * components) {
        problem = "no whole codestream SIZ marker segment";
        return false;
    }
    int32_t bits = 0;
    for (uint32_t c = 0; c < components; ++c) {
        int32_t these = 0;
        if (!ComponentBits(data[kFixed + 3 * c], these, problem)) return false;
        if (c > 0 && these != bits) {
            problem = "components of different depths";
            return false;
        }
        bits = these;
    }
    header.width = static_cast<int32_t>(width & 0x7FFFFFFF);
    header.height = static_cast<int32_t>(height & 0x7FFFFFFF);
    header.components = static_cast<int32_t>(components);
    header.bits = bits;
    return true;
}

// The boxes of a JP2 header superbox (ihdr, colr) from its contents.
bool ParseHeaderBox(const uint8_t* box, size_t size, JpxHeader& header, std::string& problem) {
    bool image = false;
    for (size_t at = 0; at + 8 <= size;) {
        const uint32_t length = Big32(box + at);
        const uint8_t* type = box + at + 4;
        if (length < 8 || length > size - at) break;
        const uint8_t* contents = box + at + 8;
        const size_t count = length - 8;
        if (BoxIs(type, "ihdr") && count >= 14) {
            header.height = static_cast<int32_t>(Big32(contents) & 0x7FFFFFFF);
            header.width = static_cast<int32_t>(Big32(contents + 4) & 0x7FFFFFFF);
            header.components = static_cast<int32_t>(Big16(contents + 8));
            if (contents[10] == 0xFF) {
                problem = "components of different depths";
                return false;
            }
            if (!ComponentBits(contents[10], header.bits, problem)) return false;
            image = header.components > 0;
        } else if (BoxIs(type, "colr") && count >= 3 && header.enumeratedSpace < 0 && contents[0] == 1 && count >= 7) {
            header.enumeratedSpace = static_cast<int32_t>(Big32(contents + 3));
        }
        at += length;
    }
    if (!image) problem = "no JP2 image header box (ihdr)";
    return image;
}

}  // namespace

int32_t EnumeratedSpaceColours(int32_t space) {
    switch (space) {
    case 16:  // sRGB
    case 18:  // sYCC
        return 3;
    case 17:  // greyscale
        return 1;
    case 12:  // CMYK
        return 4;
    default:
        return 0;
    }
}

bool ParseJpxHeader(const uint8_t* data, size_t size, JpxHeader& header, std::string& problem) {
    header = JpxHeader();
    if (size >= 4 && Big16(data) == 0xFF4F) return ParseCodestream(data, size, header, problem);
    static const uint8_t kSignature[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    if (size < sizeof kSignature || std::memcmp(data, kSignature, sizeof kSignature) != 0) {
        problem = "neither a JP2 signature nor a codestream SOC marker";
        return false;
    }
    for (size_t at = sizeof kSignature; at + 8 <= size;) {
        uint64_t length = Big32(data + at);
        const uint8_t* type = data + at + 4;
        size_t headerLength = 8;
        if (length == 1) {
            if (at + 16 > size) break;
            length = static_cast<uint64_t>(Big32(data + at + 8)) << 32 | Big32(data + at + 12);
            headerLength = 16;
        } else if (length == 0) {
            length = size - at;
        }
        if (length < headerLength) break;
        if (BoxIs(type, "jp2h")) {
            if (length > size - at) {
                problem = "a JP2 header box (jp2h) cut short";
                return false;
            }
            return ParseHeaderBox(data + at + headerLength, static_cast<size_t>(length) - headerLength, header, problem);
        }
        // The codestream comes after the header box: without one before it there is none.
        if (BoxIs(type, "jp2c")) break;
        if (length > size - at) break;
        at += static_cast<size_t>(length);
    }
    problem = "no JP2 header box (jp2h)";
    return false;
}
