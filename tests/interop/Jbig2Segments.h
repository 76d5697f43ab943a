// A small JBIG2 writer for the tests: the segments of one page holding one immediate lossless
// generic region coded with MMR (its data the CCITT Group 4 coding of the page, which the caller
// supplies), and the file header that makes such segments a standalone file.
#pragma once

#include <cstdint>
#include <string>

namespace interop {

enum : uint8_t {
    kJbig2ImmediateLosslessGenericRegion = 39,
    kJbig2PageInformation = 48,
    kJbig2EndOfPage = 49,
    kJbig2Extension = 62
};

inline void AppendBigEndian(std::string& out, uint32_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// One segment: its header (number, type with a one-byte page association, no referred-to
// segments, the data length) and its data.
inline std::string Jbig2Segment(uint32_t number, uint8_t type, uint8_t page, const std::string& data) {
    std::string out;
    AppendBigEndian(out, number, 4);
    out += static_cast<char>(type & 0x3F);
    out += '\0';  // no referred-to segments
    out += static_cast<char>(page);
    AppendBigEndian(out, static_cast<uint32_t>(data.size()), 4);
    return out + data;
}

// A page of this size at 0 dpi (unknown), its default pixel white, not striped.
inline std::string Jbig2PageInformation(uint32_t number, uint32_t width, uint32_t height) {
    std::string data;
    AppendBigEndian(data, width, 4);
    AppendBigEndian(data, height, 4);
    AppendBigEndian(data, 0, 4);
    AppendBigEndian(data, 0, 4);
    data += '\0';  // flags: no lossless refinement, default pixel 0, combination OR
    AppendBigEndian(data, 0, 2);
    return Jbig2Segment(number, kJbig2PageInformation, 1, data);
}

// The whole page as one generic region at (0, 0), MMR-coded by mmr (Group 4, 1 is black).
inline std::string Jbig2MmrRegion(uint32_t number, uint32_t width, uint32_t height, const std::string& mmr) {
    std::string data;
    AppendBigEndian(data, width, 4);
    AppendBigEndian(data, height, 4);
    AppendBigEndian(data, 0, 4);
    AppendBigEndian(data, 0, 4);
    data += '\0';  // external combination operator OR
    data += '\x01';  // generic region flags: MMR
    return Jbig2Segment(number, kJbig2ImmediateLosslessGenericRegion, 1, data + mmr);
}

inline std::string Jbig2EndOfPage(uint32_t number) { return Jbig2Segment(number, kJbig2EndOfPage, 1, ""); }

// An extension segment of page association 0 holding an ASCII comment, which a decoder may
// skip (its type 0x20000000 has the necessary bit clear).
inline std::string Jbig2Comment(uint32_t number, const std::string& name, const std::string& value) {
    std::string data;
    AppendBigEndian(data, 0x20000000u, 4);
    data += name + '\0' + value + '\0' + '\0';
    return Jbig2Segment(number, kJbig2Extension, 0, data);
}

// The header of a standalone file of sequential organisation holding one page.
inline std::string Jbig2FileHeader() {
    std::string out = "\x97JB2\r\n\x1A\n";
    out += '\x01';  // sequential, the page count known
    AppendBigEndian(out, 1, 4);
    return out;
}

}  // namespace interop
