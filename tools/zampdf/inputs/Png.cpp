#include "Png.h"

#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "Samples.h"
#include "tools/zampdf/checks/VerifyAhead.h"

namespace zampdf {
namespace {

// libpng reports errors by longjmp; every function that calls it sets the jump point itself and
// keeps only plain data in its frame.
struct PngHandle {
    FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    char message[256] = "";
};

void OnPngError(png_structp png, png_const_charp text) {
    auto* handle = static_cast<PngHandle*>(png_get_error_ptr(png));
    std::snprintf(handle->message, sizeof(handle->message), "%s", text ? text : "error");
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void PngRelease(PngHandle* handle) {
    if (handle->png) png_destroy_read_struct(&handle->png, handle->info ? &handle->info : nullptr, nullptr);
    handle->png = nullptr;
    handle->info = nullptr;
    if (handle->file) std::fclose(handle->file);
    handle->file = nullptr;
}

// libpng's limit on the chunks it holds in memory (its own default).
constexpr uint32_t kChunkLimit = 8000000;

uint32_t BigEndian32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// libpng measures a chunk's declared length against its limit only as a warning, and then
// allocates the declared length to read the chunk into: a 12-byte chunk header claiming a
// gigabyte of text costs a gigabyte. So the chunks before the image data are walked first: one
// that runs past the end of the file is refused, and an ancillary one above the limit (none that
// the tool reads is that long) is listed to be skipped unread. Leaves the file after the
// signature.
bool ScanChunks(PngHandle* handle, std::vector<png_byte>* skipped) {
    struct stat st {};
    if (fstat(fileno(handle->file), &st) != 0) {
        std::snprintf(handle->message, sizeof(handle->message), "cannot read its size");
        return false;
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    uint64_t at = 8;
    unsigned char header[8];
    while (at + 8 <= size) {
        if (std::fseek(handle->file, static_cast<long>(at), SEEK_SET) != 0 ||
            std::fread(header, 1, 8, handle->file) != 8)
            break;
        const uint32_t length = BigEndian32(header);
        const unsigned char* type = header + 4;
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) break;
        if (length > size - at - 8 || size - at - 8 - length < 4) {
            std::snprintf(handle->message, sizeof(handle->message),
                          "a chunk of %u bytes runs past the end of the file", length);
            return false;
        }
        const bool ancillary = (type[0] & 0x20) != 0;
        if (ancillary && length > kChunkLimit) {
            skipped->insert(skipped->end(), type, type + 4);
            skipped->push_back(0);
        }
        at += 12 + static_cast<uint64_t>(length);
    }
    return std::fseek(handle->file, 8, SEEK_SET) == 0;
}

// Opens the file and reads every chunk before the image data.
bool PngOpen(PngHandle* handle, const char* path) {
    handle->file = std::fopen(path, "rb");
    if (!handle->file) {
        std::snprintf(handle->message, sizeof(handle->message), "cannot open: %s", std::strerror(errno));
        return false;
    }
    unsigned char signature[8];
    if (std::fread(signature, 1, 8, handle->file) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        std::snprintf(handle->message, sizeof(handle->message), "is not a PNG file");
        return false;
    }
    std::vector<png_byte> skipped;
    if (!ScanChunks(handle, &skipped)) return false;
    handle->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, handle, OnPngError, OnPngWarning);
    if (!handle->png) return false;
    handle->info = png_create_info_struct(handle->png);
    if (!handle->info) return false;
    if (setjmp(png_jmpbuf(handle->png))) return false;
    png_set_chunk_malloc_max(handle->png, kChunkLimit);
    if (!skipped.empty())
        png_set_keep_unknown_chunks(handle->png, PNG_HANDLE_CHUNK_NEVER, skipped.data(),
                                    static_cast<int>(skipped.size() / 5));
    png_init_io(handle->png, handle->file);
    png_set_sig_bytes(handle->png, 8);
    png_read_info(handle->png, handle->info);
    return true;
}

bool PngStartRows(PngHandle* handle) {
    if (setjmp(png_jmpbuf(handle->png))) return false;
    if (png_get_interlace_type(handle->png, handle->info) != PNG_INTERLACE_NONE) png_set_interlace_handling(handle->png);
    png_read_update_info(handle->png, handle->info);
    return true;
}

bool PngReadRow(PngHandle* handle, uint8_t* row) {
    if (setjmp(png_jmpbuf(handle->png))) return false;
    png_read_row(handle->png, row, nullptr);
    return true;
}

bool PngReadImage(PngHandle* handle, uint8_t** rows) {
    if (setjmp(png_jmpbuf(handle->png))) return false;
    png_read_image(handle->png, rows);
    return true;
}

struct PngFacts {
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;
    int colourType = 0;
    bool interlaced = false;
    std::vector<uint8_t> palette;       // RGB triples
    std::vector<uint8_t> paletteAlpha;  // tRNS of a palette image
    std::vector<uint32_t> transparent;  // tRNS colour of a gray or RGB image
    int resolution = 0;
    int resolutionY = 0;  // when it differs from resolution
    bool iccProfile = false;
};

void ReadFacts(PngHandle* handle, PngFacts* facts) {
    png_structp png = handle->png;
    png_infop info = handle->info;
    facts->width = png_get_image_width(png, info);
    facts->height = png_get_image_height(png, info);
    facts->bitDepth = png_get_bit_depth(png, info);
    facts->colourType = png_get_color_type(png, info);
    facts->interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    png_colorp palette = nullptr;
    int entries = 0;
    if (png_get_PLTE(png, info, &palette, &entries) && palette) {
        for (int i = 0; i < entries; ++i) {
            facts->palette.push_back(palette[i].red);
            facts->palette.push_back(palette[i].green);
            facts->palette.push_back(palette[i].blue);
        }
    }
    png_bytep alpha = nullptr;
    int alphaCount = 0;
    png_color_16p colour = nullptr;
    if (png_get_tRNS(png, info, &alpha, &alphaCount, &colour)) {
        if (facts->colourType == PNG_COLOR_TYPE_PALETTE && alpha) {
            facts->paletteAlpha.assign(alpha, alpha + alphaCount);
        } else if (colour) {
            if (facts->colourType == PNG_COLOR_TYPE_GRAY)
                facts->transparent = {colour->gray};
            else if (facts->colourType == PNG_COLOR_TYPE_RGB)
                facts->transparent = {colour->red, colour->green, colour->blue};
        }
    }
    png_charp iccName = nullptr;
    int iccCompression = 0;
    png_bytep iccData = nullptr;
    png_uint_32 iccLength = 0;
    facts->iccProfile = png_get_iCCP(png, info, &iccName, &iccCompression, &iccData, &iccLength) != 0;
    png_uint_32 x = 0, y = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &x, &y, &unit) && unit == PNG_RESOLUTION_METER && x > 0) {
        double dpi = x * 0.0254;
        facts->resolution = static_cast<int>(std::lround(dpi < 1 ? 1 : dpi > 65535 ? 65535 : dpi));
        if (y > 0 && y != x) {
            const double dpiY = y * 0.0254;
            facts->resolutionY = static_cast<int>(std::lround(dpiY < 1 ? 1 : dpiY > 65535 ? 65535 : dpiY));
            if (facts->resolutionY == facts->resolution) facts->resolutionY = 0;
        }
    }
}

SampleLayout LayoutOf(const PngFacts& facts) {
    SampleLayout layout;
    layout.bits = facts.bitDepth;
    layout.bigEndian16 = true;
    switch (facts.colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: layout.extraSamples = 1; break;
    case PNG_COLOR_TYPE_RGB: layout.colourSamples = 3; break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        layout.colourSamples = 3;
        layout.extraSamples = 1;
        break;
    default: break;
    }
    return layout;
}

int Channels(int colourType) {
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
    }
}

// What reading the rows holds: libpng's current and previous row, the rows of the page, and for
// an interlaced image the whole image with its row pointers, since its rows are complete only
// after the last of the seven passes.
uint64_t WorkingMemory(const PngFacts& facts) {
    const uint64_t rowBytes =
        (static_cast<uint64_t>(facts.width) * static_cast<uint64_t>(facts.bitDepth * Channels(facts.colourType)) + 7) / 8;
    const PixelKind kind = KindForLayout(LayoutOf(facts), facts.colourType == PNG_COLOR_TYPE_PALETTE);
    uint64_t bytes = 2 * (rowBytes + 1) + EncodingMemory(kind, facts.width, rowBytes);
    if (facts.interlaced) bytes += SaturatingProduct(rowBytes + sizeof(uint8_t*), facts.height);
    return bytes;
}

class PngRaw : public ConvertedRows::Raw {
public:
    PngRaw(std::string path, size_t rowBytes) : m_path(std::move(path)), m_rowBytes(rowBytes) {}
    ~PngRaw() override { close(); }

    Status open() override {
        close();
        if (!PngOpen(&m_handle, m_path.c_str()) || !PngStartRows(&m_handle)) return failure();
        if (png_get_rowbytes(m_handle.png, m_handle.info) != m_rowBytes)
            return Status::inputError(m_path + " changed since it was read");
        m_interlaced = png_get_interlace_type(m_handle.png, m_handle.info) != PNG_INTERLACE_NONE;
        m_height = png_get_image_height(m_handle.png, m_handle.info);
        m_row = 0;
        if (m_interlaced) {
            // The probe checked this size; a file changed since must not get past it.
            if (static_cast<uint64_t>(m_rowBytes) * m_height > kMaxWorkingMemory)
                return Status::inputError(m_path + " changed since it was read");
            try {
                m_image.assign(m_rowBytes * m_height, 0);
            } catch (const std::bad_alloc&) {
                return Status::inputError(m_path + " is interlaced and too large to hold in memory");
            }
            std::vector<uint8_t*> rows(m_height);
            for (uint32_t y = 0; y < m_height; ++y) rows[y] = m_image.data() + m_rowBytes * y;
            if (!PngReadImage(&m_handle, rows.data())) return failure();
        }
        return Status::success();
    }

    Status readRow(uint8_t* row) override {
        if (!m_handle.png || m_row >= m_height) return Status::inputError(m_path + ": no more rows");
        if (m_interlaced) {
            std::memcpy(row, m_image.data() + m_rowBytes * m_row, m_rowBytes);
        } else if (!PngReadRow(&m_handle, row)) {
            return failure();
        }
        ++m_row;
        return Status::success();
    }

    void close() override {
        PngRelease(&m_handle);
        m_image.clear();
        m_image.shrink_to_fit();
    }

private:
    // libpng says only "Read Error" when the file ends early: the message says where.
    Status failure() {
        const std::string where = !m_handle.png || m_height == 0 ? std::string()
                                  : m_interlaced ? " in its interlaced image"
                                                : " at row " + std::to_string(m_row + 1) + " of " + std::to_string(m_height);
        if (m_handle.file && std::feof(m_handle.file))
            return Status::inputError(m_path + " ends early" + where + ": the file is truncated");
        std::string text = m_handle.message[0] ? m_handle.message : "cannot be decoded";
        return Status::inputError(m_path + ": " + text + where);
    }

    std::string m_path;
    size_t m_rowBytes;
    PngHandle m_handle;
    bool m_interlaced = false;
    uint32_t m_height = 0;
    uint32_t m_row = 0;
    std::vector<uint8_t> m_image;
};

// The image data of a PNG file as it stands: the contents of its IDAT chunks, one zlib stream of
// rows each led by its filter-type byte, which /FlateDecode reads with PNG predictors. The
// chunks are walked again for every pass, so memory stays one buffer whatever their number.
class PngIdatPage : public PageSource {
public:
    PngIdatPage(std::string path, PageTags tags, size_t rowBytes, uint32_t height)
        : PageSource(path), m_path(std::move(path)), m_rowBytes(rowBytes), m_height(height) {
        m_tags = std::move(tags);
    }
    std::string how() const override { return "PNG image data passed through (PNG predictors)"; }

    Status stream(ByteSink& sink) override {
        return walkIdat([&](const uint8_t* data, size_t size) { return sink.write(data, size); });
    }

    // The chunks are read through a file handle of the check's own.
    bool verifiesOnAnyThread() const override { return true; }

    // Inflated once to nowhere: the stream must end where a zlib stream ends, give every row,
    // and lead each row with a filter type PNG has (0 to 4).
    Status verify() override {
        z_stream stream{};
        if (inflateInit(&stream) != Z_OK) return Status::inputError(m_path + ": zlib cannot start");
        std::vector<uint8_t> out(kChunkSize);
        const uint64_t rowSize = m_rowBytes + 1;
        const uint64_t need = rowSize * m_height;
        uint64_t produced = 0;
        int result = Z_OK;
        bool badFilter = false;
        Status status = walkIdat([&](const uint8_t* data, size_t size) {
            // A check no longer wanted stops (its outcome is not told).
            if (CheckAbandoned()) return Status::inputError(m_path + ": its check was stopped");
            stream.next_in = const_cast<uint8_t*>(data);
            stream.avail_in = static_cast<uInt>(size);
            while (result == Z_OK && stream.avail_in > 0) {
                stream.next_out = out.data();
                stream.avail_out = static_cast<uInt>(out.size());
                result = inflate(&stream, Z_NO_FLUSH);
                const size_t got = out.size() - stream.avail_out;
                // The filter bytes are those at the start of each row.
                uint64_t next = (produced + rowSize - 1) / rowSize * rowSize;
                for (; next < produced + got && next < need; next += rowSize)
                    if (out[static_cast<size_t>(next - produced)] > 4) badFilter = true;
                produced += got;
                if (result == Z_BUF_ERROR) result = Z_OK;
            }
            return Status::success();
        });
        const std::string message = stream.msg ? stream.msg : "";
        inflateEnd(&stream);
        const std::string hint = " (--no-verify writes it as it stands)";
        if (!status.ok()) return status;
        if (result != Z_OK && result != Z_STREAM_END)
            return Status::inputError(m_path + ": its image data is damaged: " + (message.empty() ? "zlib error" : message) + hint);
        if (result != Z_STREAM_END || produced < need)
            return Status::inputError(m_path + ": its image data ends early: the file is truncated" + hint);
        if (badFilter) return Status::inputError(m_path + ": its image data is damaged: a row has an unknown filter type" + hint);
        return Status::success();
    }

private:
    template <typename Take>
    Status walkIdat(Take take) {
        FILE* file = std::fopen(m_path.c_str(), "rb");
        if (!file) return Status::inputError(m_path + ": cannot open: " + std::strerror(errno));
        std::vector<uint8_t> buffer(kChunkSize);
        Status status;
        bool seenData = false;
        uint64_t taken = 0;
        if (std::fseek(file, 8, SEEK_SET) != 0) status = Status::inputError(m_path + ": cannot read its chunks");
        while (status.ok()) {
            uint8_t head[8];
            if (std::fread(head, 1, 8, file) != 8) {
                status = Status::inputError(m_path + " ends early in its chunks: the file is truncated");
                break;
            }
            uint32_t length = BigEndian32(head);
            const bool idat = std::memcmp(head + 4, "IDAT", 4) == 0;
            if (!idat && seenData) break;  // the image data is one run of IDAT chunks
            if (std::memcmp(head + 4, "IEND", 4) == 0) break;
            if (!idat) {
                if (std::fseek(file, static_cast<long>(length) + 4, SEEK_CUR) != 0) status = Status::inputError(m_path + ": cannot read its chunks");
                continue;
            }
            seenData = true;
            while (length > 0 && status.ok()) {
                const size_t piece = std::min<size_t>(length, buffer.size());
                if (std::fread(buffer.data(), 1, piece, file) != piece) {
                    status = Status::inputError(m_path + " ends early in its image data: the file is truncated");
                    break;
                }
                status = take(buffer.data(), piece);
                length -= static_cast<uint32_t>(piece);
                taken += piece;
            }
            if (status.ok() && std::fseek(file, 4, SEEK_CUR) != 0) status = Status::inputError(m_path + ": cannot read its chunks");
        }
        std::fclose(file);
        // IDAT chunks may all be empty: a stream of no bytes is no image either (the driver would
        // leave a page without data out of the file).
        if (status.ok() && taken == 0) return Status::inputError(m_path + " has no image data");
        return status;
    }

    std::string m_path;
    size_t m_rowBytes;
    uint32_t m_height;
};

// Whether the PNG's image data reads as a PDF image of the driver's templates as it stands: not
// interlaced, no transparency, and gray of 4 or 8 bits, RGB of 8 bits or a palette of 4 or 8
// bits. Bilevel pages are better carried by CCITT Group 4.
bool PngPassesThrough(const PngFacts& facts) {
    if (facts.interlaced || !facts.paletteAlpha.empty() || !facts.transparent.empty()) return false;
    switch (facts.colourType) {
    case PNG_COLOR_TYPE_GRAY: return facts.bitDepth == 4 || facts.bitDepth == 8;
    case PNG_COLOR_TYPE_RGB: return facts.bitDepth == 8;
    case PNG_COLOR_TYPE_PALETTE: return facts.bitDepth == 4 || facts.bitDepth == 8;
    default: return false;
    }
}

}  // namespace

Status ProbePng(const std::string& path, PageList* pages, std::vector<std::string>* warnings) {
    PngHandle handle;
    PngFacts facts;
    size_t rowBytes = 0;
    bool opened = PngOpen(&handle, path.c_str());
    Status memory = Status::success();
    if (opened) {
        ReadFacts(&handle, &facts);
        // Starting the rows makes libpng allocate its row buffers: the size is checked first.
        memory = CheckWorkingMemory(path, facts.width, facts.height, WorkingMemory(facts),
                                    facts.interlaced ? "an interlaced image is held whole" : "");
        if (memory.ok()) opened = PngStartRows(&handle);
        if (opened && memory.ok()) rowBytes = png_get_rowbytes(handle.png, handle.info);
    }
    std::string message = handle.message[0] ? handle.message : "cannot be decoded";
    PngRelease(&handle);
    if (!opened) return Status::inputError(path + ": " + message);
    if (!memory.ok()) return memory;
    if (facts.width == 0 || facts.height == 0) return Status::inputError(path + " has no pixels");
    const bool palette = facts.colourType == PNG_COLOR_TYPE_PALETTE;
    if (palette && facts.palette.empty()) return Status::inputError(path + " is a palette image without a palette");
    SampleLayout layout = LayoutOf(facts);
    PixelKind kind = KindForLayout(layout, palette);
    if (!RowConverter::supports(layout, kind)) return Status::inputError(path + " has a sample layout that is not carried");
    RowConverter converter(layout, kind, facts.width);
    if (converter.inputRowBytes() != rowBytes) return Status::inputError(path + " has an unexpected row size");
    if (!facts.paletteAlpha.empty()) converter.setPaletteAlpha(facts.paletteAlpha);
    if (!facts.transparent.empty()) converter.setTransparentColour(facts.transparent);
    bool check = converter.mayRefuse();
    std::unique_ptr<PageSource> page;
    if (PngPassesThrough(facts)) {
        PageTags tags = TagsFor(kind, facts.width, facts.height, kCompressionFlate);
        tags.predictor = kPredictorPng;
        page = std::make_unique<PngIdatPage>(path, tags, rowBytes, facts.height);
    } else {
        auto rows = std::make_unique<ConvertedRows>(std::make_unique<PngRaw>(path, rowBytes), converter, path);
        page = std::make_unique<EncodedPage>(path, kind, facts.width, facts.height, std::move(rows), check, "PNG");
    }
    page->tags().resolution = facts.resolution;
    page->tags().resolutionY = facts.resolutionY;
    if (palette) {
        size_t entries = kind == PixelKind::kPalette4 ? 16 : 256;
        facts.palette.resize(entries * 3, 0);
        page->tags().palette = facts.palette;
    }
    if (facts.iccProfile && warnings)
        warnings->push_back(path + " has an ICC colour profile, which is not carried: its colours are taken as device " +
                            (layout.colourSamples == 3 || palette ? "RGB" : "gray"));
    pages->push_back(std::move(page));
    return Status::success();
}

}  // namespace zampdf
