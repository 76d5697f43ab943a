/*
 * Reads Netpbm files in two stages. ProbePnm walks the file once, parses each image's header,
 * finds where its raster ends and so where another image may begin, and then makes a page of each
 * header. No pixels are kept: a page holds a PnmRaw, which opens the file again by path and reads
 * from the header's dataOffset, inside a ConvertedRows that passes the rows through a
 * RowConverter. RowBytesOf and PnmLayout must agree on the row layout, since the buffer is sized
 * by one and filled by the other.
 */
#include "Pnm.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zampdf {
namespace {

bool IsPnmSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Header tokens: decimal numbers between white space and comments that run to the end of line.
class HeaderScanner {
public:
    HeaderScanner(const uint8_t* data, size_t size, size_t at) : m_data(data), m_size(size), m_at(at) {}

    // Stops on the byte after the last digit, which endOfHeader then looks at. On failure the
    // value is left untouched.
    bool number(uint32_t* value) {
        for (;;) {
            if (m_at >= m_size) return false;
            if (m_data[m_at] == '#') {
                while (m_at < m_size && m_data[m_at] != '\n' && m_data[m_at] != '\r') ++m_at;
            } else if (IsPnmSpace(m_data[m_at])) {
                ++m_at;
            } else {
                break;
            }
        }
        uint64_t number = 0;
        size_t start = m_at;
        while (m_at < m_size && m_data[m_at] >= '0' && m_data[m_at] <= '9') {
            number = number * 10 + (m_data[m_at] - '0');
            // Checked after each digit, so the 64-bit number cannot wrap however long the run of
            // digits is.
            if (number > 0xFFFFFFFFull) return false;
            ++m_at;
        }
        if (m_at == start) return false;
        *value = static_cast<uint32_t>(number);
        return true;
    }

    // The single white-space byte that ends the header.
    bool endOfHeader() {
        // Takes one byte and no more: a raw raster follows at once, and its first sample may
        // itself have the value of a space, such as 10 for a line feed.
        if (m_at >= m_size || !IsPnmSpace(m_data[m_at])) return false;
        ++m_at;
        return true;
    }

    size_t at() const { return m_at; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at;
};

// The bytes of one row in the layout of PnmLayout: as a raw file stores it, and as plain rows
// are parsed into.
size_t RowBytesOf(const PnmHeader& header) {
    if (header.format == 1 || header.format == 4) return (static_cast<size_t>(header.width) + 7) / 8;
    size_t samples = static_cast<size_t>(header.width) * (header.format == 3 || header.format == 6 ? 3 : 1);
    return samples * (header.maxValue > 255 ? 2 : 1);
}

// Rows of a PNM file in the layout of PnmLayout: raw rows as stored, plain rows parsed into the
// same layout.
class PnmRaw : public ConvertedRows::Raw {
public:
    PnmRaw(std::string path, PnmHeader header) : m_path(std::move(path)), m_header(header) {}
    ~PnmRaw() override { close(); }

    // Closing first lets a second open start again at the first row. dataOffset counts from the
    // start of the file, also for later images in it.
    Status open() override {
        close();
        m_file = std::fopen(m_path.c_str(), "rb");
        if (!m_file) return Status::inputError(m_path + ": cannot open: " + std::strerror(errno));
        std::setvbuf(m_file, nullptr, _IOFBF, kChunkSize);
        if (std::fseek(m_file, static_cast<long>(m_header.dataOffset), SEEK_SET) != 0)
            return Status::inputError(m_path + ": cannot seek to its raster");
        return Status::success();
    }

    Status readRow(uint8_t* row) override {
        if (!m_file) return Status::inputError(m_path + ": not open");
        size_t bytes = RowBytesOf(m_header);
        if (!m_header.plain()) {
            if (std::fread(row, 1, bytes, m_file) != bytes) return Status::inputError(m_path + " is truncated");
            return Status::success();
        }
        // Needed for P1, which only sets the bits of black pixels and relies on the others,
        // padding included, being 0.
        std::memset(row, 0, bytes);
        size_t samples = static_cast<size_t>(m_header.width) * (m_header.format == 3 ? 3 : 1);
        for (size_t i = 0; i < samples; ++i) {
            uint32_t value = 0;
            if (!plainSample(&value)) return Status::inputError(m_path + " is truncated or has a damaged raster");
            if (m_header.format == 1) {
                // The leftmost pixel is the highest bit: i = 10 sets 0x80 >> 2 = 0x20 in byte 1.
                if (value) row[i >> 3] |= static_cast<uint8_t>(0x80u >> (i & 7));
            } else if (m_header.maxValue > 255) {
                row[2 * i] = static_cast<uint8_t>(value >> 8);
                row[2 * i + 1] = static_cast<uint8_t>(value);
            } else {
                row[i] = static_cast<uint8_t>(value);
            }
        }
        return Status::success();
    }

    void close() override {
        if (m_file) std::fclose(m_file);
        m_file = nullptr;
    }

private:
    // A plain sample: a decimal number, or for P1 a single 0 or 1 digit.
    bool plainSample(uint32_t* value) {
        int c = 0;
        for (;;) {
            c = std::getc(m_file);
            if (c == EOF) return false;
            if (c == '#') {
                while (c != EOF && c != '\n' && c != '\r') c = std::getc(m_file);
                continue;
            }
            if (!IsPnmSpace(c)) break;
        }
        if (c < '0' || c > '9') return false;
        // Digits need no space between them here, so 0110 is four samples; the loop below would
        // read it as one number.
        if (m_header.format == 1) {
            if (c > '1') return false;
            *value = static_cast<uint32_t>(c - '0');
            return true;
        }
        uint64_t number = static_cast<uint64_t>(c - '0');
        for (;;) {
            c = std::getc(m_file);
            if (c < '0' || c > '9') break;
            number = number * 10 + static_cast<uint64_t>(c - '0');
            if (number > 0xFFFFFFFFull) return false;
        }
        // The byte that ended the number goes back, because it may be the # of a comment that the
        // next call has to skip.
        if (c != EOF) std::ungetc(c, m_file);
        if (number > m_header.maxValue) return false;
        *value = static_cast<uint32_t>(number);
        return true;
    }

    std::string m_path;
    PnmHeader m_header;
    FILE* m_file = nullptr;
};

}  // namespace

// The messages have no subject, since the caller puts the file or page name in front. dataOffset
// is relative to data, and maxValue keeps its default of 1 for bitmaps, whose headers have no such
// field.
Status ParsePnmHeader(const uint8_t* data, size_t size, PnmHeader* header) {
    *header = PnmHeader();
    if (size < 2 || data[0] != 'P' || data[1] < '1' || data[1] > '6') return Status::inputError("is not a PNM file");
    header->format = data[1] - '0';
    HeaderScanner scanner(data, size, 2);
    if (!scanner.number(&header->width) || !scanner.number(&header->height))
        return Status::inputError("has a damaged PNM header");
    bool bitmap = header->format == 1 || header->format == 4;
    if (!bitmap && !scanner.number(&header->maxValue)) return Status::inputError("has a damaged PNM header");
    if (!scanner.endOfHeader()) return Status::inputError("has a damaged PNM header");
    if (header->width == 0 || header->height == 0) return Status::inputError("has no pixels");
    // These caps keep later products in range: the widest row is 134217727 * 6 = 805306362 bytes,
    // and that times the largest height still fits in 64 bits.
    if (header->width > 0x7FFFFFF || header->height > 0x7FFFFFF) return Status::inputError("is too large");
    if (header->maxValue == 0 || header->maxValue > 65535) return Status::inputError("has a maxval outside 1 to 65535");
    header->dataOffset = scanner.at();
    return Status::success();
}

SampleLayout PnmLayout(const PnmHeader& header) {
    SampleLayout layout;
    layout.colourSamples = header.format == 3 || header.format == 6 ? 3 : 1;
    if (header.format == 1 || header.format == 4) {
        // maxValue stays 0 here: with a 1 in it KindForLayout would pick Gray4 instead of bilevel.
        layout.bits = 1;
        layout.minIsWhite = true;  // a PBM 1 is black
        return layout;
    }
    layout.bits = header.maxValue > 255 ? 16 : 8;
    layout.bigEndian16 = true;
    uint32_t natural = layout.bits == 16 ? 65535u : 255u;
    // A full range is written as 0; a maxval of 100 is kept, so that RowConverter scales 0 to 100
    // up to 0 to 255 and refuses larger samples.
    layout.maxValue = header.maxValue == natural ? 0 : header.maxValue;
    return layout;
}

namespace {

// The end of a plain raster that starts at the header's data offset: every sample read as the
// rows are, without keeping them. 0 when the raster is damaged or cut short.
uint64_t PlainRasterEnd(FILE* file, const PnmHeader& header) {
    if (std::fseek(file, static_cast<long>(header.dataOffset), SEEK_SET) != 0) return 0;
    const uint64_t samples = uint64_t(header.width) * header.height * (header.format == 3 ? 3 : 1);
    int c = std::getc(file);
    for (uint64_t i = 0; i < samples; ++i) {
        for (;;) {
            if (c == '#') {
                while (c != EOF && c != '\n' && c != '\r') c = std::getc(file);
            } else if (c != EOF && IsPnmSpace(c)) {
                c = std::getc(file);
            } else {
                break;
            }
        }
        // EOF lands here too, so a raster with too few samples gives 0. Values are not held
        // against the maxval; plainSample does that when the rows are read.
        if (c < '0' || c > '9') return 0;
        // P1 samples are single digits, which may stand without space between them.
        if (header.format == 1) {
            c = std::getc(file);
            continue;
        }
        while (c >= '0' && c <= '9') c = std::getc(file);
    }
    const long at = std::ftell(file);
    // ftell is one past the byte looked at last, unless that was EOF: with the last digit at
    // offset 20 and a line feed at 21, at is 22 and the end is 21.
    return at <= 0 ? 0 : static_cast<uint64_t>(at) - (c == EOF ? 0 : 1);
}

}  // namespace

// Headers are gathered first and pages made afterwards, so a bad header in a later image fails the
// file before a page is added. A raw raster's length follows from its header, but a plain one has
// to be read through.
Status ProbePnm(const std::string& path, PageList* pages) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return Status::inputError(path + ": cannot open: " + std::strerror(errno));
    struct stat st {};
    const bool sized = fstat(fileno(file), &st) == 0;
    const uint64_t fileSize = sized ? static_cast<uint64_t>(st.st_size) : 0;
    // A PNM file may hold several images one after the other: each is a page.
    std::vector<PnmHeader> headers;
    std::vector<uint8_t> head(64 * 1024);
    uint64_t start = 0;
    Status status;
    while (status.ok()) {
        if (std::fseek(file, static_cast<long>(start), SEEK_SET) != 0) break;
        size_t got = std::fread(head.data(), 1, head.size(), file);
        if (!headers.empty()) {
            // White space may follow a raster; anything but another image ends the file's images.
            size_t skip = 0;
            while (skip < got && IsPnmSpace(head[skip])) ++skip;
            // Without a new magic number the rest of the file is ignored; once there is one, a
            // damaged header is an error for the whole file.
            if (got - skip < 3 || head[skip] != 'P' || head[skip + 1] < '1' || head[skip + 1] > '6') break;
            start += skip;
            // ParsePnmHeader wants the magic number in the first byte. start has moved by the same
            // skip, so start plus the parsed offset still points at the raster, as in 5000 + 15 =
            // 5015.
            std::memmove(head.data(), head.data() + skip, got - skip);
            got -= skip;
        }
        PnmHeader header;
        status = ParsePnmHeader(head.data(), got, &header);
        const std::string name = headers.empty() ? path : path + " page " + std::to_string(headers.size() + 1);
        if (!status.ok()) {
            status = Status::inputError(name + " " + status.message());
            break;
        }
        if (!sized) {
            status = Status::inputError(path + ": cannot read its size");
            break;
        }
        header.dataOffset += static_cast<size_t>(start);
        uint64_t end = 0;
        if (!header.plain()) {
            end = static_cast<uint64_t>(RowBytesOf(header)) * header.height + header.dataOffset;
            if (fileSize < end) {
                status = Status::inputError(name + " is truncated");
                break;
            }
        } else {
            end = PlainRasterEnd(file, header);
            if (end == 0) {
                // The rows themselves tell what is wrong when they are read.
                headers.push_back(header);
                // With its end unknown, nothing says where another image could begin, so this is
                // the last page.
                break;
            }
        }
        headers.push_back(header);
        if (end >= fileSize) break;
        start = end;
    }
    std::fclose(file);
    if (!status.ok()) return status;
    for (size_t i = 0; i < headers.size(); ++i) {
        const PnmHeader& header = headers[i];
        const std::string name = headers.size() == 1 ? path : path + " page " + std::to_string(i + 1);
        SampleLayout layout = PnmLayout(header);
        PixelKind kind = KindForLayout(layout, false);
        // Rows are read one at a time: the raw row and the rows of the page.
        status = CheckWorkingMemory(name, header.width, header.height,
                                    EncodingMemory(kind, header.width, RowBytesOf(header)));
        if (!status.ok()) return status;
        RowConverter converter(layout, kind, header.width);
        // PnmRaw writes RowBytesOf bytes into a buffer of inputRowBytes, so a difference would
        // overrun it or leave part of it stale.
        if (converter.inputRowBytes() != RowBytesOf(header)) return Status::inputError(name + " has an unexpected row size");
        bool check = converter.mayRefuse();
        auto rows = std::make_unique<ConvertedRows>(std::make_unique<PnmRaw>(path, header), converter, name);
        const char* origin = header.format == 1 || header.format == 4 ? "PBM" : header.format == 2 || header.format == 5 ? "PGM" : "PPM";
        pages->push_back(std::make_unique<EncodedPage>(name, kind, header.width, header.height, std::move(rows), check, origin));
    }
    return Status::success();
}

}  // namespace zampdf
