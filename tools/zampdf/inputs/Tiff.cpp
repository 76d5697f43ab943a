/*
 * Turns the directories of a TIFF file into pages for a PDF, passing over reduced-resolution
 * copies. ProbeTiff collects the tags of a directory, then asks whether its single compressed
 * strip can go into the PDF as it stands; such a page copies a byte range and gets a verifier that
 * test-decodes the strip. Otherwise the directory gets a decoding plan and a page whose rows come
 * through TiffRaw once it is opened. The probe walks the chain on its own libtiff handle, while
 * decoded pages and LZW checks share a second one whose current directory moves with select. Users
 * of that shared handle must therefore take turns.
 */
#include "Tiff.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "Samples.h"
#include "TiffSupport.h"
#include "tools/zampdf/checks/CcittCheck.h"
#include "tools/zampdf/checks/DeflateCheck.h"
#include "tools/zampdf/checks/VerifyAhead.h"

namespace zampdf {
namespace {

// One open TIFF shared by the pages of a file, which are read in order.
class TiffFile {
public:
    explicit TiffFile(std::shared_ptr<InputFile> file) : m_file(std::move(file)) {}
    ~TiffFile() { release(); }

    // Makes the directory current. Pages are read in order, so the next directory follows from
    // the current one; a jump back walks the chain from the first.
    Status select(tdir_t index) {
        // The handle is opened on first use and again after release, so a caller needs no open
        // step of its own. A fresh handle stands at the first directory, hence the reset to 0.
        InstallTiffHandlers();
        if (!m_tiff) {
            if (!m_reading.open(m_file)) return Status::inputError(path() + " is not a readable TIFF file: " + TakeTiffError());
            m_tiff = m_reading.tiff();
            m_current = 0;
        }
        if (index == m_current) return Status::success();
        if (index == m_current + 1 && TIFFReadDirectory(m_tiff)) {
            m_current = index;
            return Status::success();
        }
        // Reached for a jump, and also when stepping to the next directory failed. If this fails
        // too, the handle is dropped, so m_current cannot disagree with where libtiff really
        // stands; the next select starts from a new handle.
        if (!TIFFSetDirectory(m_tiff, index)) {
            release();
            return Status::inputError(path() + ": cannot read directory " + std::to_string(index + 1) + ": " + TakeTiffError());
        }
        m_current = index;
        return Status::success();
    }

    // Closes the handle but keeps the input file, so a later select can open it again. Until then
    // tiff() returns null, which TiffRaw::readRow tests for.
    void release() {
        m_reading.close();
        m_tiff = nullptr;
    }

    TIFF* tiff() const { return m_tiff; }
    const std::string& path() const { return m_file->path(); }
    InputFile& input() const { return *m_file; }

private:
    std::shared_ptr<InputFile> m_file;
    TiffReading m_reading;
    // Borrowed from m_reading, which has to stay open as long as this is used; null means no
    // handle is open.
    TIFF* m_tiff = nullptr;
    // Zero-based, and meaningful only while m_tiff is set.
    tdir_t m_current = 0;
};

// Filled by PlanDecode. The layout decides how RowConverter reads the samples, and jpegRgb has to
// be applied to the libtiff handle before rows are read.
struct DecodePlan {
    SampleLayout layout;
    bool palette = false;
    bool jpegRgb = false;  // YCbCr JPEG data delivered as RGB by libtiff
};

// Delivers the rows of one directory from top to bottom, as libtiff decodes them. Contiguous
// strips are read a scanline at a time; tiles and separate planes are first gathered into a band
// of whole interleaved rows. Nothing touches the shared handle until open, so many of these can
// exist after the probe while none is decoding.
class TiffRaw : public ConvertedRows::Raw {
public:
    TiffRaw(std::shared_ptr<TiffFile> file, tdir_t index, bool last, const TiffDirectory& directory, DecodePlan plan,
            size_t rowBytes)
        : m_file(std::move(file)), m_index(index), m_last(last), m_directory(directory), m_plan(plan), m_rowBytes(rowBytes) {}
    ~TiffRaw() override { close(); }

    Status open() override {
        // Another page may have moved the shared handle since the probe, so the directory is
        // selected again before any tag or size is asked of libtiff.
        Status status = m_file->select(m_index);
        if (!status.ok()) return status;
        TIFF* tiff = m_file->tiff();
        // Set before the sizes below are asked for: with this mode libtiff upsamples the chroma,
        // and its scanline, strip and tile sizes then count full RGB pixels.
        if (m_plan.jpegRgb && !TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
            return failure("cannot decode its JPEG data as RGB");
        m_row = 0;
        const bool separate = m_directory.planarConfig == PLANARCONFIG_SEPARATE && m_directory.samplesPerPixel > 1;
        // Planes only count as separate with more than one sample per pixel; a single plane is the
        // same data either way and takes the plain scanline path.
        m_band = m_directory.tiled || separate;
        if (!m_band) {
            // TIFFReadScanline writes as many bytes as libtiff's own row size into the caller's
            // row, so a difference from the converter's row size would overrun the buffer or leave
            // part of it unset.
            if (static_cast<size_t>(TIFFScanlineSize(tiff)) != m_rowBytes) return failure("has an unexpected row size");
            return Status::success();
        }
        if (m_directory.tiled) {
            uint32_t tileWidth = 0, tileLength = 0;
            TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
            TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileLength);
            if (tileWidth == 0 || tileLength == 0) return failure("has no tile size");
            m_tileWidth = tileWidth;
            m_bandHeight = tileLength;
            m_chunkRowBytes = static_cast<size_t>(TIFFTileRowSize(tiff));
            m_chunk.assign(static_cast<size_t>(TIFFTileSize(tiff)), 0);
        } else {
            uint32_t rowsPerStrip = m_directory.height;
            TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
            m_tileWidth = m_directory.width;
            // The default of RowsPerStrip is the largest 32-bit number, meaning one strip for the
            // whole image. Capping it at the height keeps the band buffer to real rows: 4294967295
            // with a height of 100 becomes 100.
            m_bandHeight = rowsPerStrip == 0 || rowsPerStrip > m_directory.height ? m_directory.height : rowsPerStrip;
            m_chunkRowBytes = static_cast<size_t>(TIFFScanlineSize(tiff));
            m_chunk.assign(static_cast<size_t>(TIFFStripSize(tiff)), 0);
        }
        // loadBand steps through the strip buffer by m_chunkRowBytes for up to m_bandHeight rows,
        // so the buffer must hold that many.
        if (m_chunk.size() < m_chunkRowBytes * m_bandHeight && !m_directory.tiled) return failure("has an unexpected strip size");
        // One band of finished rows, with the planes interleaved and the tile columns joined, in
        // the row size the converter expects.
        band_buffer_.assign(m_rowBytes * m_bandHeight, 0);
        return Status::success();
    }

    Status readRow(uint8_t* row) override {
        TIFF* tiff = m_file->tiff();
        // The handle is null when the page was closed as the last one, or when another user of the
        // shared file released it.
        if (!tiff || m_row >= m_directory.height) return failure("has no more rows");
        if (!m_band) {
            // Compressed strips can only be decoded forwards. As m_row rises by one a call,
            // libtiff does not have to start the strip again.
            if (TIFFReadScanline(tiff, row, m_row, 0) != 1) return rowFailure(TakeTiffError());
        } else {
            // Rows come in order, so a new band is needed only at its first row. With bands of 64
            // rows, row 128 loads band 2 and row 130 is then copied from row 2 of the buffer.
            if (m_row % m_bandHeight == 0) {
                Status status = loadBand(m_row / m_bandHeight);
                if (!status.ok()) return status;
            }
            std::memcpy(row, band_buffer_.data() + m_rowBytes * (m_row % m_bandHeight), m_rowBytes);
        }
        ++m_row;
        return Status::success();
    }

    // Also run by the destructor, so it has to stand being called twice. The last page closes the
    // shared handle; earlier pages leave it open for the next select.
    void close() override {
        m_chunk.clear();
        band_buffer_.clear();
        if (m_last) m_file->release();
    }

private:
    // Messages count pages from 1, while m_index counts directories from 0.
    Status failure(const std::string& what) const {
        return Status::inputError(m_file->path() + " page " + std::to_string(m_index + 1) + ": " + what);
    }
    Status rowFailure(const std::string& what) const {
        return failure("cannot read row " + std::to_string(m_row + 1) + " of " + std::to_string(m_directory.height) +
                       ": " + what);
    }

    // Rows y0 to y0 + bandHeight of every plane and tile column, interleaved into whole rows.
    Status loadBand(uint32_t band) {
        TIFF* tiff = m_file->tiff();
        const uint32_t y0 = band * m_bandHeight;
        // The last band may be short: with 100 rows and bands of 64, band 1 starts at row 64 and
        // has 36 rows.
        const uint32_t rows = std::min(m_bandHeight, m_directory.height - y0);
        const bool separate = m_directory.planarConfig == PLANARCONFIG_SEPARATE && m_directory.samplesPerPixel > 1;
        const int planes = separate ? m_directory.samplesPerPixel : 1;
        // Used only for separate planes. PlanDecode refuses those below 8 bits, so there this is
        // at least 1; for packed contiguous samples it may be 0 and is not used.
        const size_t sampleBytes = static_cast<size_t>(m_directory.bitsPerSample) / 8;
        // Bits that one pixel takes in the chunk: one sample when planes are separate, otherwise
        // all its samples, extra ones included. 8-bit RGB with alpha gives 32.
        const size_t pixelBits = static_cast<size_t>(m_directory.bitsPerSample) * (separate ? 1 : m_plan.layout.colourSamples + m_plan.layout.extraSamples);
        for (int plane = 0; plane < planes; ++plane) {
            // For strips m_tileWidth is the image width, so this loop runs once and the same code
            // serves both.
            for (uint32_t x0 = 0; x0 < m_directory.width; x0 += m_tileWidth) {
                if (m_directory.tiled) {
                    if (TIFFReadTile(tiff, m_chunk.data(), x0, y0, 0, static_cast<uint16_t>(plane)) < 0)
                        return rowFailure(TakeTiffError());
                } else {
                    // With separate planes the strips of plane 0 come first, then those of plane
                    // 1, so the strip number depends on the plane as well as the row.
                    uint32_t strip = TIFFComputeStrip(tiff, y0, static_cast<uint16_t>(plane));
                    // Only a negative result is a failure. The last strip of a plane may rightly
                    // decode to fewer bytes than the buffer holds.
                    if (TIFFReadEncodedStrip(tiff, strip, m_chunk.data(), static_cast<tmsize_t>(m_chunk.size())) < 0)
                        return rowFailure(TakeTiffError());
                }
                // Tiles at the right edge are padded to full width, and the padding must not reach
                // the row. With a width of 100 and tiles of 64, the second tile starts at 64 and
                // gives 36 columns.
                const uint32_t columns = std::min(m_tileWidth, m_directory.width - x0);
                for (uint32_t r = 0; r < rows; ++r) {
                    const uint8_t* source = m_chunk.data() + m_chunkRowBytes * r;
                    uint8_t* target = band_buffer_.data() + m_rowBytes * r;
                    if (!separate) {
                        // TIFF asks for tile widths in multiples of 16, so a tile starts on a
                        // whole byte even at 1 bit a pixel: x0 = 16 gives byte 2.
                        size_t start = x0 * pixelBits / 8;
                        // Rounded up so that a last, partly filled byte is copied too: 10 columns
                        // of 1 bit take 2 bytes. The limits after it keep the copy within the
                        // target row and within one row of the chunk.
                        size_t bytes = (columns * pixelBits + 7) / 8;
                        bytes = std::min(bytes, m_rowBytes - start);
                        std::memcpy(target + start, source, std::min(bytes, m_chunkRowBytes));
                    } else {
                        const size_t stride = static_cast<size_t>(m_directory.samplesPerPixel);
                        // Spreads one plane over the interleaved row, leaving gaps that the other
                        // planes fill on their turns. With three 8-bit samples, pixel 5 of plane 1
                        // lands at byte (5 * 3 + 1) = 16.
                        for (uint32_t x = 0; x < columns; ++x)
                            std::memcpy(target + ((x0 + x) * stride + plane) * sampleBytes, source + x * sampleBytes,
                                        sampleBytes);
                    }
                }
            }
        }
        return Status::success();
    }

    std::shared_ptr<TiffFile> m_file;
    tdir_t m_index;
    bool m_last;
    TiffDirectory m_directory;
    DecodePlan m_plan;
    size_t m_rowBytes;
    uint32_t m_row = 0;
    bool m_band = false;
    uint32_t m_bandHeight = 0;
    uint32_t m_tileWidth = 0;
    size_t m_chunkRowBytes = 0;
    std::vector<uint8_t> m_chunk;
    std::vector<uint8_t> band_buffer_;
};

// Copies the tags of the current directory into a plain struct that no longer depends on the
// handle, so pages and verifiers can keep it after the probe moves on. Tags that are absent and
// have no libtiff default keep the struct's initial values.
TiffDirectory ReadDirectory(TIFF* tiff) {
    TiffDirectory d;
    uint32_t u32 = 0;
    uint16_t u16 = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &d.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &d.height);
    if (TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &u16)) d.bitsPerSample = u16;
    if (TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &u16)) d.samplesPerPixel = u16;
    uint16_t extraCount = 0;
    uint16_t* extraTypes = nullptr;
    if (TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes)) d.extraSamples = extraCount;
    if (TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &u16)) d.sampleFormat = u16;
    // Photometric interpretation has no default in libtiff, so a missing tag leaves the field as
    // it was initialised; PlanDecode has a case for -1.
    if (TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &u16)) d.photometric = u16;
    if (TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &u16)) d.compression = u16;
    if (TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &u16)) d.planarConfig = u16;
    if (TIFFGetFieldDefaulted(tiff, TIFFTAG_FILLORDER, &u16)) d.fillOrder = u16;
    // libtiff takes the predictor from the state of the codec itself, so it is asked for only with
    // the codecs that keep one.
    if ((d.compression == COMPRESSION_LZW || d.compression == COMPRESSION_ADOBE_DEFLATE ||
         d.compression == COMPRESSION_DEFLATE) &&
        TIFFGetFieldDefaulted(tiff, TIFFTAG_PREDICTOR, &u16))
        d.predictor = u16;
    if (d.compression == COMPRESSION_CCITTFAX3 && TIFFGetField(tiff, TIFFTAG_GROUP3OPTIONS, &u32)) d.groupOptions = u32;
    if (d.compression == COMPRESSION_CCITTFAX4 && TIFFGetField(tiff, TIFFTAG_GROUP4OPTIONS, &u32)) d.groupOptions = u32;
    d.tiled = TIFFIsTiled(tiff) != 0;
    d.strips = d.tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    int error = 0;
    // An offset or byte count that cannot be read becomes 0. A count of 0 makes
    // TiffPassThroughCompression refuse the strip, so the page goes to the decoding path.
    d.stripOffset = TIFFGetStrileOffsetWithErr(tiff, 0, &error);
    if (error) d.stripOffset = 0;
    d.stripByteCount = TIFFGetStrileByteCountWithErr(tiff, 0, &error);
    if (error) d.stripByteCount = 0;
    // Values outside the eight defined orientations are taken as 1, the upright one.
    if (TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &u16)) d.orientation = u16 >= 1 && u16 <= 8 ? u16 : 1;
    float x = 0, y = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    // Without a real unit the two numbers only give a pixel shape, not a density, so the
    // resolution is then left at its initial value.
    if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) && x > 0 && (unit == RESUNIT_INCH || unit == RESUNIT_CENTIMETER)) {
        // A missing or non-positive vertical resolution is taken to equal the horizontal one.
        if (!TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y) || y <= 0) y = x;
        // Converts dots per centimetre to dots per inch: 118.11 * 2.54 is rounded to 300.
        double scale = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
        auto clamp = [](double v) { return static_cast<int>(std::lround(v < 1 ? 1 : v > 65535 ? 65535 : v)); };
        d.resolution = clamp(x * scale);
        // Compared after rounding, so 300 by 300.2 counts as equal and resolutionY stays at its
        // initial value; it is set only when the two differ as whole numbers.
        if (clamp(y * scale) != d.resolution) d.resolutionY = clamp(y * scale);
    }
    return d;
}

// How a directory is decoded, or why it cannot be.
Status PlanDecode(TIFF* tiff, const TiffDirectory& d, DecodePlan* plan, std::vector<uint8_t>* palette) {
    // The messages here begin with a verb and name no file, because ProbeTiff puts the page name
    // in front of them.
    if (d.sampleFormat != SAMPLEFORMAT_UINT) return Status::inputError("has floating-point or signed samples, which are not carried");
    if (!TIFFIsCODECConfigured(static_cast<uint16_t>(d.compression)))
        return Status::inputError("uses compression " + std::to_string(d.compression) + ", which cannot be decoded here");
    SampleLayout& layout = plan->layout;
    layout.bits = d.bitsPerSample;
    layout.bigEndian16 = false;  // libtiff delivers 16-bit samples in the machine's order
    switch (d.photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        layout.colourSamples = 1;
        layout.minIsWhite = d.photometric == PHOTOMETRIC_MINISWHITE;
        break;
    case PHOTOMETRIC_RGB: layout.colourSamples = 3; break;
    case PHOTOMETRIC_PALETTE:
        layout.colourSamples = 1;
        plan->palette = true;
        break;
    case PHOTOMETRIC_YCBCR:
        // Chroma may be stored at lower resolution than luma. The JPEG codec can undo that and
        // convert to RGB; for other compressions nothing here does.
        if (d.compression != COMPRESSION_JPEG)
            return Status::inputError("holds YCbCr samples without JPEG compression, which are not carried");
        layout.colourSamples = 3;
        plan->jpegRgb = true;
        break;
    case PHOTOMETRIC_SEPARATED: return Status::inputError("is CMYK (separated); CMYK is not carried");
    case -1: return Status::inputError("has no photometric interpretation");
    default:
        return Status::inputError("has photometric interpretation " + std::to_string(d.photometric) +
                                  ", which is not carried");
    }
    // What is left after the colours, such as alpha: RGB with 4 samples has 1 extra. RGB with only
    // 1 sample gives -2 and is refused.
    layout.extraSamples = d.samplesPerPixel - layout.colourSamples;
    if (layout.extraSamples < 0) return Status::inputError("has fewer samples per pixel than its colours need");
    // Also bounds the table below: at 8 bits or fewer, entries is at most 256 and fits the size
    // chosen.
    if (plan->palette && d.bitsPerSample > 8) return Status::inputError("has a palette of more than 256 colours");
    // loadBand interleaves planes by whole bytes, which smaller samples do not fill.
    if (d.planarConfig == PLANARCONFIG_SEPARATE && d.samplesPerPixel > 1 && d.bitsPerSample < 8)
        return Status::inputError("stores planes of fewer than 8 bits separately, which is not carried");
    if (plan->palette) {
        uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (!TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
            return Status::inputError("is a palette image without a colour map");
        size_t entries = static_cast<size_t>(1) << d.bitsPerSample;
        // The table has 16 or 256 colours whatever the depth; unused places stay black. A 2-bit
        // image fills 4 of 16. TIFF colour maps hold 16-bit values, of which the high byte is
        // kept, so 65535 becomes 255.
        size_t size = d.bitsPerSample <= 4 ? 16 : 256;
        palette->assign(size * 3, 0);
        for (size_t i = 0; i < entries; ++i) {
            (*palette)[3 * i] = static_cast<uint8_t>(red[i] >> 8);
            (*palette)[3 * i + 1] = static_cast<uint8_t>(green[i] >> 8);
            (*palette)[3 * i + 2] = static_cast<uint8_t>(blue[i] >> 8);
        }
    }
    return Status::success();
}

// What decoding a directory holds: libtiff's decoding of one scanline at a time, or for tiles and
// separate planes a band of whole rows with the strip or tile it is gathered from; the run arrays
// of the fax decoders (two runs of 4 bytes a pixel); a row of JPEG blocks (16 rows at 2 x 2
// chroma subsampling); and the rows of the page.
uint64_t DecodingMemory(TIFF* tiff, const TiffDirectory& d, PixelKind kind, uint64_t rowBytes) {
    // The same test and the same band height as in TiffRaw::open, so that the estimate follows
    // what is really allocated there; the two have to change together.
    const bool separate = d.planarConfig == PLANARCONFIG_SEPARATE && d.samplesPerPixel > 1;
    uint64_t bytes = 0;
    if (d.tiled) {
        uint32_t tileLength = 0;
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileLength);
        bytes = TIFFTileSize64(tiff) + SaturatingProduct(rowBytes, tileLength);
    } else if (separate) {
        uint32_t rowsPerStrip = d.height;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        const uint32_t band = rowsPerStrip == 0 || rowsPerStrip > d.height ? d.height : rowsPerStrip;
        bytes = TIFFStripSize64(tiff) + SaturatingProduct(rowBytes, band);
    } else {
        // One row inside libtiff and one for the caller.
        bytes = SaturatingProduct(TIFFScanlineSize64(tiff), 2);
    }
    if (d.compression == COMPRESSION_CCITTFAX3 || d.compression == COMPRESSION_CCITTFAX4 ||
        d.compression == COMPRESSION_CCITTRLE || d.compression == COMPRESSION_CCITTRLEW)
        bytes += SaturatingProduct(d.width, 8);
    if (d.compression == COMPRESSION_JPEG || d.compression == COMPRESSION_OJPEG)
        bytes += SaturatingProduct(rowBytes, 16);
    return bytes + EncodingMemory(kind, d.width, rowBytes);
}

// Checks the two-byte zlib header: the low half of the first byte must be 8 (Deflate), the high
// half at most 7 (a 32 KB window), and both bytes read as a big-endian number must divide by 31.
// 0x78 0x9C is 30876 = 31 * 996 and passes. The caller must have read both bytes.
bool ValidZlibHeader(const uint8_t* start) {
    return (start[0] & 0x0F) == 8 && (start[0] >> 4) <= 7 && ((start[0] << 8) | start[1]) % 31 == 0;
}

// A strip read from its file in pieces of kChunkSize, for the fax code scanner: a strip of any
// size is checked through one buffer.
class StripPieces : public CcittSource {
public:
    StripPieces(int fd, uint64_t offset, uint64_t length) : m_fd(fd), m_offset(offset), m_left(length) {}

    // Hands out the next piece, or false at the end, on an error or when the check is abandoned.
    // The pieces share one buffer, so the data is good only until the next call.
    bool next(const uint8_t** data, size_t* size) override {
        // A check no longer wanted ends as if the data did (its outcome is not told).
        if (m_left == 0 || m_error != 0 || CheckAbandoned()) return false;
        // m_left only falls, so no later piece is larger than the first, for which the buffer was
        // made.
        const size_t want = static_cast<size_t>(std::min<uint64_t>(m_left, kChunkSize));
        // Filled before it is read: no need to clear it.
        if (!m_buffer) m_buffer.reset(new uint8_t[want]);
        ssize_t got = 0;
        do {
            // Reads at an explicit offset and leaves the descriptor's own position alone, so
            // checks on several threads can share one descriptor. A call interrupted by a signal
            // is repeated.
            got = pread(m_fd, m_buffer.get(), want, static_cast<off_t>(m_offset));
        } while (got < 0 && errno == EINTR);
        // A result of 0 means the file ended before the strip did. It sets no errno, so it is kept
        // apart in m_shorter.
        if (got <= 0) {
            m_error = got < 0 ? errno : 0;
            m_shorter = got == 0;
            return false;
        }
        // A read may give fewer bytes than asked for; advancing by what came lets the next call
        // carry on from there.
        m_offset += static_cast<uint64_t>(got);
        m_left -= static_cast<uint64_t>(got);
        *data = m_buffer.get();
        *size = static_cast<size_t>(got);
        return true;
    }

    // Why the data stopped before its length, or empty.
    std::string failure() const {
        if (m_error != 0) return std::strerror(m_error);
        return m_shorter ? "the file is shorter than its strip" : "";
    }

private:
    int m_fd;
    uint64_t m_offset;
    uint64_t m_left;
    int m_error = 0;
    bool m_shorter = false;
    std::unique_ptr<uint8_t[]> m_buffer;  // as large as the first piece, the largest
};

// A fax strip walked code word by code word: no pixels are made and no working memory beyond a
// buffer of the strip and two lists of changes is used. Nothing here is shared with other pages,
// so strips of many pages can be checked at once.
Status VerifyCcittStrip(InputFile& file, const TiffDirectory& d, const std::string& name, const char* what,
                        const std::string& strip, const std::string& hint) {
    // The two lists hold at most a change a pixel, of 8 bytes each.
    Status status = CheckWorkingMemory(name, d.width, d.height, SaturatingProduct(d.width, 16),
                                       std::string("to check its ") + what + " strip");
    if (!status.ok()) return Status::inputError(status.message() + hint);
    InputFileReading reading(file);
    const int fd = reading.fd();
    if (fd < 0) return Status::inputError(file.path() + ": cannot open: " + std::strerror(errno));
    // The strip must still lie inside the file.
    struct stat st {};
    // The size is taken afresh here, as the check may run long after the probe first compared the
    // strip with the file.
    if (fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) < d.stripOffset + d.stripByteCount)
        return Status::inputError(strip + "lies past the end of the file" + hint);
    // Group 4 is known from the compression alone, while Group 3 needs its options bit to tell
    // one- from two-dimensional coding.
    const CcittCoding coding = d.compression == COMPRESSION_CCITTFAX4           ? CcittCoding::kGroup4
                               : (d.groupOptions & GROUP3OPT_2DENCODING) != 0 ? CcittCoding::kGroup3TwoD
                                                                              : CcittCoding::kGroup3OneD;
    StripPieces pieces(fd, d.stripOffset, d.stripByteCount);
    CcittChecker checker;
    const CcittCheckResult result = checker.check(pieces, d.width, d.height, coding);
    // Asked before the checker's result is used: data cut short by a read error would otherwise be
    // reported as damage in the strip.
    const std::string failure = pieces.failure();
    if (!failure.empty()) return Status::inputError(file.path() + ": cannot read its strip: " + failure);
    if (result.ok()) return Status::success();
    return Status::inputError(strip + "is damaged at row " + std::to_string(result.row + 1) + " of " +
                              std::to_string(d.height) + ": " + CcittFaultText(result.fault) + hint);
}

// A strip that is passed through, decoded once to nowhere, one row at a time.
Status VerifyStrip(TiffFile& file, tdir_t index, const TiffDirectory& d, int32_t compression, const std::string& name,
                   const char* what) {
    const std::string strip = name + ": its " + what + " strip ";
    const std::string hint = " (--no-verify writes it as it stands)";
    // Rows are padded to whole bytes: 10 pixels of 1 bit take 2 bytes, 100 pixels of 8-bit RGB
    // take 300.
    const size_t rowBytes = (static_cast<size_t>(d.width) * d.bitsPerSample * d.samplesPerPixel + 7) / 8;
    // Deflate and fax strips are checked from the input file directly, without select, and so do
    // not touch the shared libtiff handle. The expected size is that of the whole image: 300 bytes
    // a row and 50 rows make 15000.
    if (compression == kCompressionFlate) {
        Status status = VerifyDeflateData(file.input(), d.stripOffset, d.stripByteCount,
                                          static_cast<uint64_t>(rowBytes) * d.height);
        if (!status.ok()) return Status::inputError(strip + status.message() + hint);
        return Status::success();
    }
    if (compression == kCompressionG3 || compression == kCompressionG4)
        return VerifyCcittStrip(file.input(), d, name, what, strip, hint);
    // What remains is LZW, decoded through the shared handle. This must not run while another page
    // is using that handle.
    Status status = file.select(index);
    if (!status.ok()) return status;
    TIFF* tiff = file.tiff();
    // The row buffer below is sized by rowBytes, but libtiff writes its own row size into it, so
    // the two have to agree.
    if (static_cast<size_t>(TIFFScanlineSize(tiff)) != rowBytes) return Status::inputError(name + " has an unexpected row size");
    // Decoding to nowhere holds a row here and one in libtiff.
    status = CheckWorkingMemory(name, d.width, d.height, SaturatingProduct(rowBytes, 2),
                                std::string("to check its ") + what + " strip");
    if (!status.ok()) return Status::inputError(status.message() + hint);
    std::vector<uint8_t> row(rowBytes);
    // Takes any message left from earlier work, so that it is not blamed on the first row.
    TakeTiffError("");
    for (uint32_t y = 0; y < d.height; ++y) {
        const bool read = TIFFReadScanline(tiff, row.data(), y, 0) == 1;
        const std::string error = TakeTiffError("");
        // A row counts as damaged when the call fails, and also when it succeeds but leaves an
        // error message behind.
        if (!read || !error.empty())
            return Status::inputError(strip + "is damaged at row " + std::to_string(y + 1) + " of " +
                                      std::to_string(d.height) + (error.empty() ? "" : ": " + error) + hint);
    }
    return Status::success();
}

}  // namespace

// Returns the PDF compression under which the strip can be copied unchanged, or 0 with the reason
// in why, which must not be null. The first test that fails gives the reason, and ProbeTiff shows
// it in the description of the decoded page.
int32_t TiffPassThroughCompression(const TiffDirectory& d, uint64_t fileSize, std::string* why) {
    auto no = [why](const std::string& reason) {
        *why = reason;
        return 0;
    };
    if (d.tiled) return no("tiled");
    // The page copies one byte range, so the whole image has to be a single strip.
    if (d.strips != 1) return no("in " + std::to_string(d.strips) + " strips");
    if (d.samplesPerPixel > 1 && d.planarConfig != 1) return no("planes stored separately");
    if (d.fillOrder != 1) return no("bits in reverse fill order");
    if (d.extraSamples != 0) return no("extra samples");
    if (d.sampleFormat != 1) return no("not unsigned samples");
    // The offset is tested first so that the subtraction cannot wrap, and no sum is formed that
    // could overflow. In a file of 1000 bytes, a strip of 200 at offset 900 is refused because 200
    // > 100.
    if (d.stripByteCount == 0 || d.stripOffset > fileSize || d.stripByteCount > fileSize - d.stripOffset)
        return no("a strip outside the file");
    switch (d.compression) {
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4: {
        if (d.bitsPerSample != 1 || d.samplesPerPixel != 1) return no("not bilevel");
        if (d.photometric != PHOTOMETRIC_MINISWHITE) return no("min-is-black CCITT data");
        if (d.compression == COMPRESSION_CCITTFAX3 && (d.groupOptions & GROUP3OPT_2DENCODING))
            return no("two-dimensional Group 3 coding");
        // The uncompressed-mode flag is the same bit in the Group 3 and Group 4 options, so one
        // test serves both.
        if (d.groupOptions & GROUP3OPT_UNCOMPRESSED) return no("uncompressed CCITT mode");
        return d.compression == COMPRESSION_CCITTFAX3 ? kCompressionG3 : kCompressionG4;
    }
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: {
        // TIFF's horizontal differencing of 8-bit samples is PDF's predictor 2; other
        // predictors and other sample sizes have no PDF form.
        if (d.predictor != 1 && !(d.predictor == PREDICTOR_HORIZONTAL && d.bitsPerSample == 8))
            return no(d.predictor == PREDICTOR_HORIZONTAL ? "a predictor on samples other than 8 bits" : "a predictor other than 2");
        // The sample layouts that can be copied. Others, such as 16-bit RGB or a 2-bit palette,
        // are decoded and encoded anew.
        const bool rgb = d.samplesPerPixel == 3 && d.bitsPerSample == 8 && d.photometric == PHOTOMETRIC_RGB;
        const bool gray = d.samplesPerPixel == 1 && d.photometric == PHOTOMETRIC_MINISBLACK &&
                          (d.bitsPerSample == 1 || d.bitsPerSample == 4 || d.bitsPerSample == 8);
        const bool palette = d.samplesPerPixel == 1 && d.photometric == PHOTOMETRIC_PALETTE &&
                             (d.bitsPerSample == 4 || d.bitsPerSample == 8);
        if (!rgb && !gray && !palette) return no("a sample layout the PDF image has no template for");
        // stripStart holds file data only when this flag is set, so it must come before both tests
        // of those bytes.
        if (!d.stripStartKnown) return no("an unreadable strip");
        if (d.compression == COMPRESSION_LZW) {
            // Old-style (bit-reversed) LZW starts with 0x00 0x01; PDF's LZWDecode reads the
            // MSB-first codes that begin with the clear code, 0x80.
            if (d.stripStart[0] != 0x80) return no("old-style LZW");
            return kCompressionLzw;
        }
        if (!ValidZlibHeader(d.stripStart)) return no("a Deflate strip without a zlib header");
        return kCompressionFlate;
    }
    default: return no("compression " + std::to_string(d.compression));
    }
}

// All or nothing for the pages: they are gathered apart and appended only on success, so a failure
// leaves the caller's list unchanged. Warnings and notes go straight to the caller's lists and
// stay there even then.
Status ProbeTiff(const std::string& path, PageList* pages, std::vector<std::string>* warnings,
                 std::vector<std::string>* notes) {
    PageList found;
    Status status = ProbeTiff(path, [&found](std::unique_ptr<PageSource> page) { found.push_back(std::move(page)); },
                              warnings, notes);
    if (!status.ok()) return status;
    for (auto& page : found) pages->push_back(std::move(page));
    return Status::success();
}

// Hands each page to the sink as soon as it is found, so a failure further on can come after pages
// have already been delivered. The notes list may be null; the warnings list is used without a
// test.
Status ProbeTiff(const std::string& path, const PageSink& sink, std::vector<std::string>* warnings,
                 std::vector<std::string>* notes) {
    InstallTiffHandlers();
    // One descriptor for the probe, the pages' checks and the copying of their strips.
    auto input = std::make_shared<InputFile>(path);
    InputFileReading reading(*input);
    const int fd = reading.fd();
    if (fd < 0) return Status::inputError(path + ": cannot open: " + std::strerror(errno));
    struct stat st {};
    if (fstat(fd, &st) != 0) return Status::inputError(path + ": cannot read its size");
    const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
    TiffReading probe;
    if (!probe.open(input)) return Status::inputError(path + " is not a readable TIFF file: " + TakeTiffError());
    TIFF* tiff = probe.tiff();
    // Separate from the probe's handle, so a page that selects its directory does not move the
    // loop below. It opens nothing until the first select.
    auto file = std::make_shared<TiffFile>(input);
    Status status = Status::success();
    size_t found = 0;
    tdir_t index = 0;
    // Counted in advance to tell the last page and, after the loop, to tell a broken chain from
    // its proper end.
    const tdir_t count = TIFFNumberOfDirectories(tiff);
    do {
        const std::string name = count > 1 ? path + " page " + std::to_string(index + 1) : path;
        uint32_t subfileType = 0;
        if (TIFFGetField(tiff, TIFFTAG_SUBFILETYPE, &subfileType) && (subfileType & FILETYPE_REDUCEDIMAGE)) {
            // A thumbnail or a lower-resolution copy of another page, not a page of its own.
            if (notes) notes->push_back(name + " is a reduced-resolution copy of another page (NewSubfileType 1): skipped");
            // In a do-while loop, continue goes to the condition, which reads the next directory;
            // the index has to be raised here to keep step with it.
            ++index;
            continue;
        }
        TiffDirectory d = ReadDirectory(tiff);
        uint32_t iccLength = 0;
        void* iccData = nullptr;
        if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &iccLength, &iccData) && iccLength > 0)
            warnings->push_back(name + " has an ICC colour profile, which is not carried: its colours are taken as device " +
                                (d.samplesPerPixel >= 3 || d.photometric == PHOTOMETRIC_PALETTE ? "RGB" : "gray"));
        if (d.width == 0 || d.height == 0) {
            status = Status::inputError(name + " has no pixels");
            break;
        }
        // The first bytes of an LZW or Deflate strip tell whether PDF's filter reads it.
        const bool zlibOrLzw = d.compression == COMPRESSION_LZW || d.compression == COMPRESSION_ADOBE_DEFLATE ||
                               d.compression == COMPRESSION_DEFLATE;
        // The flag is set only if both bytes were really read; with fewer, an otherwise suitable
        // strip is decoded instead of copied.
        if (zlibOrLzw && d.stripByteCount >= 2 && ReadFileAt(fd, d.stripStart, 2, d.stripOffset) == 2) d.stripStartKnown = true;
        std::string why;
        int32_t compression = TiffPassThroughCompression(d, fileSize, &why);
        DecodePlan plan;
        std::vector<uint8_t> palette;
        if (compression != 0) {
            // A copied palette strip still needs its colour table, which PlanDecode builds; the
            // plan itself is not used on this path.
            if (d.photometric == PHOTOMETRIC_PALETTE) {
                status = PlanDecode(tiff, d, &plan, &palette);
                if (!status.ok()) {
                    status = Status::inputError(name + " " + status.message());
                    break;
                }
            }
            PageTags tags;
            tags.width = static_cast<int32_t>(d.width);
            tags.height = static_cast<int32_t>(d.height);
            tags.bitsPerSample = d.bitsPerSample;
            tags.samplesPerPixel = d.samplesPerPixel;
            tags.photometric = d.photometric;
            tags.compression = compression;
            tags.orientation = d.orientation;
            tags.resolution = d.resolution;
            tags.resolutionY = d.resolutionY;
            if ((compression == kCompressionLzw || compression == kCompressionFlate) && d.predictor == PREDICTOR_HORIZONTAL)
                tags.predictor = kPredictorHorizontal;
            tags.palette = palette;
            const char* what = compression == kCompressionG3   ? "CCITT G3"
                               : compression == kCompressionG4 ? "CCITT G4"
                               : compression == kCompressionLzw ? "LZW"
                                                                : "Deflate";
            auto page = std::make_unique<FileRangePage>(name, tags, input, d.stripOffset, d.stripByteCount,
                                                        std::string("TIFF ") + what + " strip passed through");
            // LZW strips are decoded by libtiff through the file's shared handle, on the thread
            // that reads the pages; fax and Deflate strips are read by pread, on any thread.
            const bool last = index + 1 == count;
            // Decides two things: whether the verifier has to release the shared handle, and,
            // negated, whether it may run on any thread.
            const bool shared = compression == kCompressionLzw;
            page->setVerifier(
                [file, index, last, d, compression, name, what, shared] {
                    // The closure holds copies of the directory and names and a share of the file,
                    // so it can run after the probe has returned.
                    Status verified = VerifyStrip(*file, index, d, compression, name, what);
                    // Closes the handle once no later page needs it, or at once after damage. If
                    // something does use it afterwards, select opens it again.
                    if (shared && (last || !verified.ok())) file->release();
                    return verified;
                },
                !shared);
            sink(std::move(page));
            ++found;
        } else {
            status = PlanDecode(tiff, d, &plan, &palette);
            if (!status.ok()) {
                status = Status::inputError(name + " " + status.message());
                break;
            }
            PixelKind kind = KindForLayout(plan.layout, plan.palette);
            // PlanDecode looks at each tag on its own account; this asks whether the resulting
            // combination of depth, colours and extra samples can be converted.
            if (!RowConverter::supports(plan.layout, kind)) {
                status = Status::inputError(name + " has " + std::to_string(d.bitsPerSample) +
                                            "-bit samples in a layout that is not carried");
                break;
            }
            // Its input row size is the common measure: the memory estimate uses it, and
            // TiffRaw::open compares it with libtiff's row size.
            RowConverter converter(plan.layout, kind, d.width);
            // Checked during the probe, before any buffer is made, so an image too large to decode
            // is refused here. The page name is passed in, so the message is used as it comes,
            // unlike those of PlanDecode.
            status = CheckWorkingMemory(name, d.width, d.height, DecodingMemory(tiff, d, kind, converter.inputRowBytes()));
            if (!status.ok()) break;
            bool check = converter.mayRefuse();
            auto raw = std::make_unique<TiffRaw>(file, index, index + 1 == count, d, plan, converter.inputRowBytes());
            auto rows = std::make_unique<ConvertedRows>(std::move(raw), converter, name);
            auto page = std::make_unique<EncodedPage>(name, kind, d.width, d.height, std::move(rows), check,
                                                      "TIFF (" + why + ")");
            page->tags().orientation = d.orientation;
            page->tags().resolution = d.resolution;
            page->tags().resolutionY = d.resolutionY;
            page->tags().palette = palette;
            sink(std::move(page));
            ++found;
        }
        ++index;
    } while (TIFFReadDirectory(tiff));
    // The loop ends both after the last directory and when one cannot be read. Index is by now the
    // next directory, so stopping at 2 of 5 reports that directory 3 cannot be read.
    if (status.ok() && index < count)
        status = Status::inputError(path + ": cannot read directory " + std::to_string(index + 1) + " of " +
                                    std::to_string(count) + ": " + TakeTiffError());
    probe.close();
    if (!status.ok()) return status;
    // Happens when the directories were all reduced-resolution copies and were skipped.
    if (found == 0) return Status::inputError(path + " has no images");
    return Status::success();
}

}  // namespace zampdf
