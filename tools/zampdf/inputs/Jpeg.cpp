/*
 * Turns a JPEG file into one page without decoding it. ProbeJpeg runs ParseJpegHeader over the
 * open file, which fills a JpegInfo from the segments before the first scan and leaves EXIF blocks
 * to ParseExif. JpegPageTags then refuses what a PDF cannot carry and derives the page tags, with
 * JpegResolution choosing between the two sources of density. The parsing steps return messages
 * without a path, and ProbeJpeg puts the path in front. The page refers to the byte range of the
 * whole file.
 */
#include "Jpeg.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>

#include "tools/zampdf/checks/JpegCheck.h"

namespace zampdf {

bool MemoryReader::read(void* data, size_t size) {
    // m_at never passes m_size, so the subtraction cannot wrap, while m_at + size could. A refused
    // read leaves the position where it was.
    if (size > m_size - m_at) return false;
    if (size == 0) return true;  // an empty segment reads into an empty buffer, which may be null
    std::memcpy(data, m_data + m_at, size);
    m_at += size;
    return true;
}

bool MemoryReader::skip(size_t size) {
    if (size > m_size - m_at) return false;
    m_at += size;
    return true;
}

namespace {

// Reads from a handle it does not own: ProbeJpeg opens the file and closes it after the parse.
class JpegFileReader : public ByteReader {
public:
    explicit JpegFileReader(FILE* file) : m_file(file) {}
    bool read(void* data, size_t size) override { return std::fread(data, 1, size, m_file) == size; }
    bool skip(size_t size) override {
        // Segments are at most 65533 bytes: reading past is as cheap as seeking.
        uint8_t buffer[4096];
        // Reading also notices a segment cut off by the end of the file, where fseek would move
        // past the end and report success.
        while (size > 0) {
            size_t piece = size < sizeof(buffer) ? size : sizeof(buffer);
            if (std::fread(buffer, 1, piece, m_file) != piece) return false;
            size -= piece;
        }
        return true;
    }

private:
    FILE* m_file;
};

// Reads of a TIFF structure in either byte order, bounded by the block.
struct TiffBlock {
    const uint8_t* data;
    size_t size;
    bool bigEndian;

    bool u16(size_t at, uint32_t* value) const {
        // Offsets come from the file and may be anything: testing at > size first keeps size - at
        // from wrapping.
        if (at > size || size - at < 2) return false;
        *value = bigEndian ? (data[at] << 8) | data[at + 1] : data[at] | (data[at + 1] << 8);
        return true;
    }
    bool u32(size_t at, uint32_t* value) const {
        // The bytes are widened to uint32_t before the shift by 24, which would otherwise reach
        // the sign bit of an int.
        if (at > size || size - at < 4) return false;
        const uint8_t* p = data + at;
        *value = bigEndian ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]
                           : (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
        return true;
    }
};

constexpr uint16_t kTiffShort = 3;
constexpr uint16_t kTiffLong = 4;
constexpr uint16_t kTiffRational = 5;

// A SHORT or LONG held in the entry's value field.
bool EntryInteger(const TiffBlock& block, size_t entry, uint32_t type, uint32_t* value) {
    // An entry is 12 bytes: tag at 0, type at 2, count at 4, value at 8. A SHORT sits in the first
    // two bytes of the value field in both byte orders.
    if (type == kTiffShort) return block.u16(entry + 8, value);
    if (type == kTiffLong) return block.u32(entry + 8, value);
    return false;
}

// A rational takes eight bytes and does not fit the value field, which holds its offset from the
// start of the block instead: numerator first, denominator four bytes on. On failure *value is
// left untouched.
bool EntryRational(const TiffBlock& block, size_t entry, uint32_t type, double* value) {
    uint32_t offset = 0, numerator = 0, denominator = 0;
    if (type != kTiffRational || !block.u32(entry + 8, &offset)) return false;
    if (!block.u32(offset, &numerator) || !block.u32(static_cast<size_t>(offset) + 4, &denominator)) return false;
    // Such a value counts as not given, so no infinity or NaN reaches the resolution.
    if (denominator == 0) return false;
    *value = static_cast<double>(numerator) / denominator;
    return true;
}

uint32_t BigEndian16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }

}  // namespace

// Never fails: a bad header gives the defaults, and a directory cut short gives what was found up
// to there. If a tag occurs twice, the later valid value wins.
ExifInfo ParseExif(const uint8_t* data, size_t size) {
    ExifInfo info;
    if (size < 8) return info;
    TiffBlock block{data, size, false};
    if (data[0] == 'M' && data[1] == 'M')
        block.bigEndian = true;
    else if (!(data[0] == 'I' && data[1] == 'I'))
        return info;
    uint32_t magic = 0, ifd = 0, count = 0;
    // The directory offset counts from the byte order mark, and the directory starts with a
    // two-byte entry count.
    if (!block.u16(2, &magic) || magic != 42 || !block.u32(4, &ifd) || !block.u16(ifd, &count)) return info;
    for (uint32_t i = 0; i < count; ++i) {
        // Entries follow the two-byte count: with the directory at 8, entry 0 is at 10 and entry 1
        // at 22.
        size_t entry = static_cast<size_t>(ifd) + 2 + 12 * static_cast<size_t>(i);
        uint32_t tag = 0, type = 0, value = 0;
        // The count comes from the file and may claim up to 65535 entries; the first one outside
        // the block ends the loop.
        if (!block.u16(entry, &tag) || !block.u16(entry + 2, &type)) break;
        double rational = 0;
        switch (tag) {
        case 274:
            // Anything outside 1 to 8 leaves the 0 that JpegPageTags reads as upright.
            if (EntryInteger(block, entry, type, &value) && value >= 1 && value <= 8)
                info.orientation = static_cast<int>(value);
            break;
        case 282:
            if (EntryRational(block, entry, type, &rational)) info.xResolution = rational;
            break;
        case 283:
            if (EntryRational(block, entry, type, &rational)) info.yResolution = rational;
            break;
        case 296:
            // Stored without a range check: JpegResolution accepts only 2 and 3 and ignores the
            // EXIF resolution otherwise.
            if (EntryInteger(block, entry, type, &value)) info.resolutionUnit = static_cast<int>(value);
            break;
        default: break;
        }
    }
    return info;
}

// Succeeds only at a start of scan that follows a frame header, and leaves the reader just after
// the length of that scan segment. On an error *info may be partly filled.
Status ParseJpegHeader(ByteReader& reader, JpegInfo* info) {
    *info = JpegInfo();
    uint8_t two[2];
    if (!reader.read(two, 2) || two[0] != 0xFF || two[1] != 0xD8) return Status::inputError("is not a JPEG file");
    std::vector<uint8_t> segment;
    for (;;) {
        // A marker: 0xFF, any number of fill bytes 0xFF, then the code.
        uint8_t byte = 0;
        if (!reader.read(&byte, 1)) return Status::inputError("ends before its first scan");
        if (byte != 0xFF) return Status::inputError("has a damaged marker structure");
        // For FF FF FF E0 the loop eats the fill bytes and leaves E0 as the code.
        do {
            if (!reader.read(&byte, 1)) return Status::inputError("ends before its first scan");
        } while (byte == 0xFF);
        const int marker = byte;
        // TEM and the restart markers stand alone; reading a length after them would swallow the
        // next marker.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
        // A second SOI, an EOI before any scan, or a stuffed zero byte cannot stand between header
        // segments.
        if (marker == 0xD8 || marker == 0xD9 || marker == 0x00) return Status::inputError("has a damaged marker structure");
        if (!reader.read(two, 2)) return Status::inputError("ends before its first scan");
        size_t length = BigEndian16(two);
        // The length counts its own two bytes, so less than 2 is impossible and would wrap in the
        // subtraction. A stored 16 leaves 14 bytes to read.
        if (length < 2) return Status::inputError("has a damaged marker structure");
        length -= 2;
        if (marker == 0xDA) {
            // Frame codes start at 0xC0, so 0 can stand for no frame seen yet.
            if (info->frameMarker == 0) return Status::inputError("has a scan before its frame header");
            return Status::success();
        }
        // Within C0 to CF, three codes are not frames: C4 defines Huffman tables, C8 is reserved
        // and CC sets arithmetic conditioning.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        const bool wanted = frame || marker == 0xE0 || marker == 0xE1 || marker == 0xE2 || marker == 0xEE;
        if (!wanted) {
            if (!reader.skip(length)) return Status::inputError("ends before its first scan");
            continue;
        }
        // The buffer is reused from segment to segment. It may be empty here, so each branch below
        // checks the length before it looks at a byte.
        segment.resize(length);
        if (!reader.read(segment.data(), length)) return Status::inputError("ends before its first scan");
        const uint8_t* s = segment.data();
        if (frame) {
            if (info->frameMarker != 0) return Status::inputError("has two frame headers");
            // Six bytes hold the precision, height, width and component count; three more follow
            // for each component, so a colour frame of three needs 15.
            if (length < 6) return Status::inputError("has a damaged frame header");
            info->frameMarker = marker;
            info->precision = s[0];
            info->height = BigEndian16(s + 1);
            info->width = BigEndian16(s + 3);
            info->components = s[5];
            if (length < 6 + 3 * static_cast<size_t>(info->components))
                return Status::inputError("has a damaged frame header");
            // A frame may declare up to 255 components but the arrays hold four; the real count
            // stays in info->components for JpegPageTags to judge.
            for (int i = 0; i < info->components && i < 4; ++i) {
                info->componentIds[i] = s[6 + 3 * i];
                info->samplingFactors[i] = s[7 + 3 * i];
            }
        } else if (marker == 0xE0 && length >= 12 && std::memcmp(s, "JFIF\0", 5) == 0 && !info->jfif) {
            // The first JFIF segment counts and later ones are passed over; the same goes for EXIF
            // below.
            info->jfif = true;
            info->jfifUnits = s[7];
            info->jfifXDensity = BigEndian16(s + 8);
            info->jfifYDensity = BigEndian16(s + 10);
        } else if (marker == 0xE1 && length >= 6 && std::memcmp(s, "Exif\0\0", 6) == 0 && !info->exif) {
            info->exif = true;
            // Offsets inside the block count from its TIFF header, so the six identifying bytes
            // are cut off first.
            info->exifInfo = ParseExif(s + 6, length - 6);
        } else if (marker == 0xE2 && length >= 12 && std::memcmp(s, "ICC_PROFILE\0", 12) == 0) {
            // Only the presence is kept, for the warning in ProbeJpeg.
            info->iccProfile = true;
        } else if (marker == 0xEE && length >= 12 && std::memcmp(s, "Adobe", 5) == 0) {
            info->adobe = true;
            // The transform byte comes after the five letters and three two-byte fields, hence
            // index 11.
            info->adobeTransform = s[11];
        }
    }
}

Status JpegPageTags(const JpegInfo& info, PageTags* tags) {
    // Baseline, extended sequential and progressive frames with Huffman coding are the ones that
    // pass.
    if (info.frameMarker != 0xC0 && info.frameMarker != 0xC1 && info.frameMarker != 0xC2) {
        // Lossless is tested first because CB and CF are also at or above C9 and would otherwise
        // be called arithmetic-coded. What remains below C9 is C5 and C6, the hierarchical ones.
        const char* what = info.frameMarker == 0xC3 || info.frameMarker == 0xC7 || info.frameMarker == 0xCB ||
                                   info.frameMarker == 0xCF
                               ? "is a lossless JPEG"
                               : info.frameMarker >= 0xC9 ? "is an arithmetic-coded JPEG" : "is a hierarchical JPEG";
        return Status::inputError(std::string(what) + ", which PDF's DCTDecode does not read");
    }
    if (info.precision != 8) return Status::inputError("has " + std::to_string(info.precision) + "-bit samples; only 8-bit JPEG is carried");
    // JPEG allows a height of 0 when a DNL marker after the first scan gives it; the header walk
    // stops before that, so the size would be unknown.
    if (info.width == 0 || info.height == 0) return Status::inputError("has no image size in its frame header");
    // Tested ahead of the general count so that CMYK gets a message of its own.
    if (info.components == 4) return Status::inputError("is a CMYK JPEG; CMYK is not carried");
    if (info.components != 1 && info.components != 3)
        return Status::inputError("has " + std::to_string(info.components) + " colour components; only gray and RGB are carried");
    // Without an Adobe marker a DCT decoder takes three components as YCbCr; components named
    // R, G and B hold RGB, which only /ColorTransform 0 would tell, and the image dictionary of
    // the page has no place for it.
    if (info.components == 3 && !info.adobe && info.componentIds[0] == 'R' && info.componentIds[1] == 'G' &&
        info.componentIds[2] == 'B')
        return Status::inputError(
            "holds RGB samples (components R, G, B) without an Adobe marker: PDF viewers would decode them as YCbCr "
            "and show wrong colours");
    *tags = PageTags();
    // Both sizes were read from 16-bit fields, so the casts cannot overflow.
    tags->width = static_cast<int32_t>(info.width);
    tags->height = static_cast<int32_t>(info.height);
    tags->bitsPerSample = 8;
    tags->samplesPerPixel = info.components;
    tags->compression = kCompressionJpeg;
    // One component is gray whatever an Adobe marker says. Three are RGB only when that marker
    // gives transform 0; otherwise they are YCbCr.
    if (info.components == 1)
        tags->photometric = kPhotometricMinIsBlack;
    else
        tags->photometric = info.adobe && info.adobeTransform == 0 ? kPhotometricRgb : kPhotometricYCbCr;
    tags->orientation = info.exif && info.exifInfo.orientation ? info.exifInfo.orientation : 1;
    bool anisotropic = false;
    int vertical = 0;
    tags->resolution = JpegResolution(info, &anisotropic, &vertical);
    // Set only when the axes differ; otherwise the default of the tags stands and the single
    // resolution serves for both.
    if (anisotropic) tags->resolutionY = vertical;
    return Status::success();
}

// JFIF is asked first and needs a real unit and both densities above 0. A JFIF segment that gives
// only an aspect ratio falls through to EXIF.
int JpegResolution(const JpegInfo& info, bool* anisotropic, int* vertical) {
    *anisotropic = false;
    if (vertical) *vertical = 0;
    double x = 0, y = 0;
    if (info.jfif && (info.jfifUnits == 1 || info.jfifUnits == 2) && info.jfifXDensity > 0 && info.jfifYDensity > 0) {
        // Dots per centimetre become dots per inch: 118 gives 299.72, which rounds to 300.
        double scale = info.jfifUnits == 2 ? 2.54 : 1.0;
        x = info.jfifXDensity * scale;
        y = info.jfifYDensity * scale;
    } else if (info.exif && info.exifInfo.xResolution > 0 &&
               (info.exifInfo.resolutionUnit == 2 || info.exifInfo.resolutionUnit == 3)) {
        double scale = info.exifInfo.resolutionUnit == 3 ? 2.54 : 1.0;
        x = info.exifInfo.xResolution * scale;
        // A missing vertical value is taken to equal the horizontal one, so it does not make the
        // page anisotropic.
        y = (info.exifInfo.yResolution > 0 ? info.exifInfo.yResolution : info.exifInfo.xResolution) * scale;
    }
    // Still 0 when neither source qualified; *vertical is 0 then as well.
    if (x <= 0) return 0;
    // Clamped before rounding, so a huge EXIF value fits an int and a tiny one gives 1, not the 0
    // that means none. The axes are compared after rounding: 299.8 and 300.2 count as equal.
    int dpiX = static_cast<int>(std::lround(x < 1 ? 1 : x > 65535 ? 65535 : x));
    int dpiY = static_cast<int>(std::lround(y < 1 ? 1 : y > 65535 ? 65535 : y));
    *anisotropic = dpiX != dpiY;
    if (vertical) *vertical = dpiY;
    return dpiX;
}

// Appends exactly one page on success and none on failure.
Status ProbeJpeg(const std::string& path, PageList* pages, std::vector<std::string>* warnings) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return Status::inputError(path + ": cannot open: " + std::strerror(errno));
    JpegInfo info;
    JpegFileReader reader(file);
    Status status = ParseJpegHeader(reader, &info);
    struct stat st {};
    // Asked of the open handle, so the size belongs to the file whose header was just parsed, and
    // done before the handle is closed. A failure is reported only after the parse error, which
    // tells more.
    bool sized = fstat(fileno(file), &st) == 0;
    std::fclose(file);
    if (!status.ok()) return Status::inputError(path + " " + status.message());
    if (!sized) return Status::inputError(path + ": cannot read its size");
    PageTags tags;
    status = JpegPageTags(info, &tags);
    if (!status.ok()) return Status::inputError(path + " " + status.message());
    // Only a warning, since the page is still carried. `warnings` must point to a list here.
    if (info.iccProfile)
        warnings->push_back(path + " has an ICC colour profile, which is not carried: its colours are taken as device " +
                            (info.components == 1 ? "gray" : "RGB"));
    // The range runs from 0 to the full size, so metadata segments travel along with the image
    // data.
    auto page = std::make_unique<FileRangePage>(path, tags, path, 0, static_cast<uint64_t>(st.st_size),
                                                "JPEG passed through");
    // Both callbacks copy the path, because they may run after this call has returned and its
    // argument is gone.
    page->setVerifier([path] { return VerifyJpegFile(path, path); }, true);
    page->setStreamCheck([path] { return MakeJpegStreamCheck(path); });
    pages->push_back(std::move(page));
    return Status::success();
}

}  // namespace zampdf
