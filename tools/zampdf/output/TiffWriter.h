// One-strip TIFF files written through libtiff into a destination of the caller's: little-endian
// unless the samples are big-endian ones copied in as they stand, the header first, the strip after it and the directory after the strip. The strip is either
// coded by libtiff's own codec from rows (create's Group 4 pages, of which only the strip is
// kept) or copied in as it stands, in pieces, without being decoded (extract's pages).
#pragma once

#include <tiffio.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/zampdf/pages/Status.h"

namespace zampdf {

// Where libtiff's bytes go: each write at the offset libtiff is at. The strip's bytes come in
// order, each piece where the last one ended.
class TiffDestination {
public:
    virtual ~TiffDestination() = default;
    virtual Status writeAt(uint64_t offset, const uint8_t* data, size_t size) = 0;
};

// The tags of the image, in TIFF's numbering.
struct TiffImage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bitsPerSample = 1;
    uint16_t samplesPerPixel = 1;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t orientation = 0;  // 0: no Orientation tag
    uint32_t resolution = 0;   // dots per inch along the rows; 0: no resolution tags
    uint32_t yResolution = 0;  // along the columns; 0: the same as along the rows
    bool bigEndian = false;    // an "MM" file: 16-bit samples are read most significant byte first
    uint16_t inkSet = 0;       // of separated data: INKSET_CMYK; 0: no InkSet tag
    uint32_t t4Options = 0;    // of Group 3 data; 0: no T4Options tag
    uint16_t predictor = PREDICTOR_NONE;
    uint32_t rowsPerStrip = 0;  // rows of every strip but the last; 0: one strip of the whole image
    // Of JPEG strips coded as YCbCr (photometric 6): the luma's sampling factors over the
    // chroma's, horizontal then vertical; 0: no YCbCrSubsampling tag.
    uint16_t ycbcrSubsampling[2] = {0, 0};
    // Red, green and blue planes of 2^bitsPerSample entries each (the ColorMap tag), or empty.
    std::vector<uint16_t> colorMap;
};

class TiffWriter {
public:
    explicit TiffWriter(TiffDestination& destination) : m_destination(destination) {}
    ~TiffWriter();  // closes without the directory when finish() was not reached
    TiffWriter(const TiffWriter&) = delete;
    TiffWriter& operator=(const TiffWriter&) = delete;

    // Starts the file (libtiff writes the header) and sets the image's tags, a strip being the
    // whole image unless the image gives its rows. `name` leads the messages of libtiff's errors.
    Status open(const TiffImage& image, const std::string& name);
    // libtiff's handle, for tags and codec settings the image does not name.
    TIFF* tiff() const { return m_tiff; }
    // Appends a piece of the current strip as it stands.
    Status appendStrip(const uint8_t* data, size_t size);
    // The pieces appended from now on are the next strip's, which follows the current one.
    void nextStrip() { ++m_strip; }
    // Writes the directory: the file is whole.
    Status finish();
    // The destination's first failure, or else libtiff's last error led by `lead`.
    Status failure(const std::string& lead) const;

    // Where libtiff is in the file, and the size it has written.
    uint64_t position() const { return m_position; }
    uint64_t size() const { return m_size; }

    struct Procedures;

private:
    TiffDestination& m_destination;
    std::string m_name;
    TIFF* m_tiff = nullptr;
    uint64_t m_position = 0;
    uint64_t m_size = 0;
    uint32_t m_strip = 0;
    Status m_destinationStatus;
};

}  // namespace zampdf
