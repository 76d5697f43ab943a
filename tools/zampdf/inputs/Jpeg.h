// JPEG files: the markers before the first scan tell the size, the components, the coding
// process, the resolution (JFIF density or the EXIF IFD0 resolution) and the EXIF orientation.
// The file itself is carried into the PDF unchanged as /DCTDecode data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/zampdf/pages/Image.h"

namespace zampdf {

class ByteReader {
public:
    virtual ~ByteReader() = default;
    // Exactly size bytes, or false.
    virtual bool read(void* data, size_t size) = 0;
    virtual bool skip(size_t size) = 0;
};

class MemoryReader : public ByteReader {
public:
    MemoryReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool read(void* data, size_t size) override;
    bool skip(size_t size) override;

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

struct ExifInfo {
    int orientation = 0;  // 0: none given
    double xResolution = 0;
    double yResolution = 0;
    int resolutionUnit = 2;  // 2 inch, 3 centimetre (EXIF's default is inch)
};

// The orientation and resolution of an EXIF block: the bytes after "Exif\0\0" (a TIFF header and
// IFD0). Values out of range or outside the block are ignored.
ExifInfo ParseExif(const uint8_t* data, size_t size);

struct JpegInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    int components = 0;
    int precision = 0;
    int frameMarker = 0;  // 0xC0 to 0xCF
    bool jfif = false;
    int jfifUnits = 0;  // 0 aspect ratio only, 1 per inch, 2 per centimetre
    uint32_t jfifXDensity = 0;
    uint32_t jfifYDensity = 0;
    uint8_t componentIds[4] = {0, 0, 0, 0};  // of the first four components of the frame
    uint8_t samplingFactors[4] = {0, 0, 0, 0};  // theirs: horizontal in the high four bits, vertical in the low
    bool adobe = false;
    int adobeTransform = -1;
    bool iccProfile = false;  // an APP2 ICC_PROFILE segment
    bool exif = false;
    ExifInfo exifInfo;
};

// Reads the markers from SOI up to the first SOS. An input error names what is wrong.
Status ParseJpegHeader(ByteReader& reader, JpegInfo* info);

// Whether the PDF's /DCTDecode can carry the file, and its page tags when it can.
Status JpegPageTags(const JpegInfo& info, PageTags* tags);

// Resolution in dots per inch, rounded; 0 when neither JFIF nor EXIF gives one. When the two axes
// differ, *anisotropic is set and the horizontal resolution is returned.
int JpegResolution(const JpegInfo& info, bool* anisotropic, int* vertical = nullptr);

// A JPEG file as one page: the whole file is the image stream.
Status ProbeJpeg(const std::string& path, PageList* pages, std::vector<std::string>* warnings);

}  // namespace zampdf

namespace zampdf {

// Baseline JPEG of 8-bit gray (1 component) or RGB (3) pixels through libjpeg, with a JFIF
// density in dots per inch (0: none). Empty on failure.
std::vector<uint8_t> EncodeJpeg(const uint8_t* pixels, uint32_t width, uint32_t height, int components, int quality,
                                int dpi);

}  // namespace zampdf
