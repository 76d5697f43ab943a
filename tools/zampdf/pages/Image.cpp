/*
 * Computes sample layouts and page tags, refuses sizes out of range, and carries page bytes to a
 * ByteSink. MemoryPage and FileRangePage copy bytes that are already compressed, in pieces of at
 * most kChunkSize, while EncodedPage pulls rows from its RowSource through EncodeRows. The size
 * and memory checks work on numbers alone and return an input error whose text is ready for the
 * user. A FileRangePage on a shared InputFile counts itself in when it is built and signs off
 * once, after its copy or in its destructor.
 */
#include "Image.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "Encoders.h"

namespace zampdf {

int BitsPerSample(PixelKind kind) {
    switch (kind) {
    case PixelKind::kBilevel: return 1;
    case PixelKind::kGray4:
    case PixelKind::kPalette4: return 4;
    default: return 8;
    }
}

int SamplesPerPixel(PixelKind kind) { return kind == PixelKind::kRgb8 ? 3 : 1; }

bool IsPalette(PixelKind kind) { return kind == PixelKind::kPalette4 || kind == PixelKind::kPalette8; }

// Bits are rounded up to whole bytes: 5 pixels of Gray4 are 20 bits, and (20 + 7) / 8 gives 3
// bytes. The width is widened before multiplying, so the product is worked out in size_t and not
// in 32 bits.
size_t RowBytes(PixelKind kind, uint32_t width) {
    return (static_cast<size_t>(width) * BitsPerSample(kind) * SamplesPerPixel(kind) + 7) / 8;
}

const char* PixelKindName(PixelKind kind) {
    switch (kind) {
    case PixelKind::kBilevel: return "bilevel";
    case PixelKind::kGray4: return "4-bit gray";
    case PixelKind::kGray8: return "8-bit gray";
    case PixelKind::kPalette4: return "4-bit palette";
    case PixelKind::kPalette8: return "8-bit palette";
    case PixelKind::kRgb8: return "RGB";
    }
    return "?";
}

// Orientation, resolution, predictor and palette keep their defaults, so the caller of a palette
// kind still has to supply the palette.
PageTags TagsFor(PixelKind kind, uint32_t width, uint32_t height, int32_t compression) {
    PageTags tags;
    tags.width = static_cast<int32_t>(width);
    tags.height = static_cast<int32_t>(height);
    tags.bitsPerSample = BitsPerSample(kind);
    tags.samplesPerPixel = SamplesPerPixel(kind);
    tags.compression = compression;
    switch (kind) {
    case PixelKind::kBilevel:
        // Bilevel rows hold 1 for white, which is MinIsBlack when the bits are carried as they
        // are; data in a fax compression is tagged the other way round.
        tags.photometric =
            compression == kCompressionG3 || compression == kCompressionG4 ? kPhotometricMinIsWhite : kPhotometricMinIsBlack;
        break;
    case PixelKind::kGray4:
    case PixelKind::kGray8: tags.photometric = kPhotometricMinIsBlack; break;
    case PixelKind::kPalette4:
    case PixelKind::kPalette8: tags.photometric = kPhotometricPalette; break;
    case PixelKind::kRgb8: tags.photometric = kPhotometricRgb; break;
    }
    return tags;
}

// ---- Working memory --------------------------------------------------------------------------

uint64_t EncodingMemory(PixelKind kind, uint32_t width, uint64_t inputRowBytes) {
    // One row is the converted one; the other, added to kChunkSize, covers a gathered chunk that
    // has to grow to hold a row wider than itself.
    const uint64_t row = RowBytes(kind, width);
    return inputRowBytes + 2 * row + kChunkSize;
}

// One byte over 256 MiB gives 2560 + 1 tenths and prints "256.1 MiB"; exactly 256 MiB prints
// without a decimal. The unit is chosen before rounding, so a byte less than 1 GiB prints "1024
// MiB".
std::string MemorySize(uint64_t bytes) {
    const uint64_t mib = uint64_t(1) << 20;
    const char* unit = "MiB";
    uint64_t scale = mib;
    if (bytes >= 1024 * mib) {
        unit = "GiB";
        scale = 1024 * mib;
    }
    // Tenths, rounded up, so that a size just above the bound never prints as the bound.
    const uint64_t tenths = bytes / scale * 10 + ((bytes % scale) * 10 + scale - 1) / scale;
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
    return text + " " + unit;
}

Status CheckWorkingMemory(const std::string& name, uint64_t width, uint64_t height, uint64_t bytes,
                          const std::string& why) {
    // The bound itself still passes. A size that SaturatingProduct has capped at the largest value
    // is refused here, where a wrapped product might have slipped under the bound.
    if (bytes <= kMaxWorkingMemory) return Status::success();
    std::string message = name + " is " + std::to_string(width) + " x " + std::to_string(height) +
                          " pixels; reading it would need " + MemorySize(bytes) + " of memory";
    if (!why.empty()) message += " (" + why + ")";
    message += ", more than the " + MemorySize(kMaxWorkingMemory) + " a page may use";
    return Status::inputError(message);
}

Status CheckPageSize(const PageTags& tags, const std::string& name) {
    constexpr int64_t kLargestSide = 99999999;
    // TagsFor casts unsigned sizes to int32_t, so a width of 3000000000 arrives as -1294967296 and
    // fails the lower limit; the cast back to uint32_t prints the number as it was claimed.
    for (int64_t side : {static_cast<int64_t>(tags.width), static_cast<int64_t>(tags.height)})
        if (side < 1 || side > kLargestSide)
            return Status::inputError(name + " claims " + std::to_string(static_cast<uint32_t>(tags.width)) + " x " +
                                      std::to_string(static_cast<uint32_t>(tags.height)) +
                                      " pixels; a page image has 1 to 99999999 on a side");
    return Status::success();
}

// The warning must point to a string; it is emptied first, so it holds text only when the page is
// accepted but very large.
Status CheckPageGeometry(const PageTags& tags, const std::string& name, std::string* warning) {
    warning->clear();
    Status status = CheckPageSize(tags, name);
    if (!status.ok()) return status;
    const int64_t r = tags.resolution;
    if (r < 1 || r > 65535) return Status::inputError(name + " has a resolution outside 1 to 65535 dpi");
    // A vertical resolution of zero or less stands for the horizontal one, so ry is at least 1 and
    // can be divided by.
    const int64_t ry = tags.resolutionY > 0 ? tags.resolutionY : r;
    if (ry > 65535) return Status::inputError(name + " has a resolution outside 1 to 65535 dpi");
    // 64 bits are needed for the products with 72: 99999999 pixels at 1 dpi come to 7199999928
    // points, which is then refused as beyond INT32_MAX.
    const int64_t width = tags.width, height = tags.height;
    // Quoted by both refusals that follow. For the lower one, at 300 dpi, 4 pixels make 288 / 300
    // = 0 points and are refused, while 5 pixels make 1 point and pass.
    const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels at " + std::to_string(r) +
                             (ry != r ? " x " + std::to_string(ry) : std::string()) + " dpi";
    // The driver's box rounds up, its matrix rounds down; both are whole points.
    if ((width * 72 + r - 1) / r > INT32_MAX || (height * 72 + ry - 1) / ry > INT32_MAX)
        return Status::inputError(name + " is " + size + ": a page that large does not fit the PDF's numbers");
    // The driver draws an image at least a point each way: a smaller one, a speck on its inch of
    // page, is the mark of a resolution given wrong.
    if (width * 72 / r < 1 || height * 72 / ry < 1)
        return Status::inputError(name + " is " + size + ": less than a point on a side, which a page cannot draw");
    // Multiplying instead of dividing keeps the comparison exact: at 300 dpi a side of 60000
    // pixels is silent and 60001 warns.
    if (width > 200 * r || height > 200 * ry) {
        char text[64];
        std::snprintf(text, sizeof(text), "%.1f x %.1f inches", static_cast<double>(width) / r, static_cast<double>(height) / ry);
        *warning = name + " makes a page of " + text + "; many viewers show at most 200 inches on a side";
    }
    return Status::success();
}

// ---- MemoryPage -----------------------------------------------------------------------------

MemoryPage::MemoryPage(std::string name, PageTags tags, std::vector<uint8_t> bytes, std::string how)
    : PageSource(std::move(name)), m_bytes(std::move(bytes)), m_how(std::move(how)) {
    // The tags belong to the base class, so they cannot be set in the initialiser list.
    m_tags = std::move(tags);
}

// Stops at the first failed write and returns its status. 600 KiB go out as 256, 256 and 88 KiB;
// an empty page succeeds without a write.
Status MemoryPage::stream(ByteSink& sink) {
    for (size_t at = 0; at < m_bytes.size(); at += kChunkSize) {
        size_t piece = m_bytes.size() - at < kChunkSize ? m_bytes.size() - at : kChunkSize;
        Status status = sink.write(m_bytes.data() + at, piece);
        if (!status.ok()) return status;
    }
    return Status::success();
}

// ---- FileRangePage --------------------------------------------------------------------------

FileRangePage::FileRangePage(std::string name, PageTags tags, std::string path, uint64_t offset, uint64_t length,
                             std::string how)
    : PageSource(std::move(name)), m_path(std::move(path)), m_offset(offset), m_length(length), m_how(std::move(how)) {
    m_tags = std::move(tags);
}

// The path is read from file before file is moved because m_path is declared ahead of m_file, and
// members are initialised in declaration order. Swapping the declarations would dereference an
// empty pointer.
FileRangePage::FileRangePage(std::string name, PageTags tags, std::shared_ptr<InputFile> file, uint64_t offset,
                             uint64_t length, std::string how)
    : PageSource(std::move(name)),
      m_path(file->path()),
      m_file(std::move(file)),
      m_offset(offset),
      m_length(length),
      m_how(std::move(how)) {
    m_tags = std::move(tags);
    m_file->addPage();
}

// Covers a page that is dropped without being streamed, which would otherwise stay counted in the
// shared file.
FileRangePage::~FileRangePage() { done(); }

// The flag keeps the count right when the destructor follows a finished copy, or when the page is
// streamed again.
void FileRangePage::done() {
    if (m_file && !m_done) m_file->pageDone();
    m_done = true;
}

Status FileRangePage::stream(ByteSink& sink) {
    // Cleared so that streamRefusal() speaks of this run and not of an earlier one.
    m_streamRefusal = Status::success();
    int fd = -1;
    if (m_file) {
        fd = m_file->acquire();
    } else {
        do {
            fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
    }
    // Nothing has been acquired at this point, so there is no release(); a shared file's page is
    // signed off later by the destructor.
    if (fd < 0) return Status::inputError(name() + ": cannot open: " + std::strerror(errno));
    // Each run gets a fresh check. The flag can only be true if setStreamCheck() came before
    // checkWhileStreaming(true), so the function called here is set.
    std::unique_ptr<StreamCheck> check = m_checkWhileStreaming ? m_streamCheck() : nullptr;
    // A buffer no larger than the range, left uninitialised: it is filled before it is read.
    const size_t bufferSize = static_cast<size_t>(std::min<uint64_t>(m_length, kChunkSize));
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[bufferSize > 0 ? bufferSize : 1]);
    uint64_t copied = 0;
    Status written = Status::success();
    // After a failed write the data is still read to its end when it is checked: damaged data
    // is reported before a failure to write, as when the check ran first.
    while (copied < m_length && (written.ok() || check)) {
        size_t want = m_length - copied < kChunkSize ? static_cast<size_t>(m_length - copied) : kChunkSize;
        // pread names its own offset and leaves the descriptor's position alone, so pages sharing
        // the descriptor do not disturb each other. A short read is fine, as the next turn goes on
        // from what was copied.
        ssize_t got = pread(fd, buffer.get(), want, static_cast<off_t>(m_offset + copied));
        if (got < 0 && errno == EINTR) continue;
        // Zero bytes before m_length is reached means that the file ends inside the range.
        if (got <= 0) {
            m_streamRefusal = Status::inputError(
                name() + ": " + (got < 0 ? std::string(std::strerror(errno)) : "the file is shorter than it was"));
            break;
        }
        // The check sees a chunk before the sink does, so the chunk in which damage shows is not
        // written, though earlier ones may have been.
        if (check) m_streamRefusal = check->feed(buffer.get(), static_cast<size_t>(got));
        if (!m_streamRefusal.ok()) break;
        if (written.ok()) written = sink.write(buffer.get(), static_cast<size_t>(got));
        copied += static_cast<uint64_t>(got);
    }
    // Every way out of the loop passes here, so the descriptor is given back after a refusal or a
    // failed write too.
    if (m_file) {
        m_file->release();
        done();
    } else {
        close(fd);
    }
    // Runs even when a write failed, because the loop has then still fed the check all the data;
    // the refusal outranks the write error in the result.
    if (m_streamRefusal.ok() && check) m_streamRefusal = check->finish();
    return m_streamRefusal.ok() ? written : m_streamRefusal;
}

// ---- EncodedPage ----------------------------------------------------------------------------

EncodedPage::EncodedPage(std::string name, PixelKind kind, uint32_t width, uint32_t height,
                         std::unique_ptr<RowSource> rows, bool needsCheck, std::string origin)
    : PageSource(std::move(name)),
      m_kind(kind),
      m_width(width),
      m_height(height),
      m_rows(std::move(rows)),
      m_needsCheck(needsCheck),
      m_origin(std::move(origin)) {
    // The compression tag has to agree with the encoder that EncodeRows picks for the same kind.
    m_tags = TagsFor(kind, width, height, kind == PixelKind::kBilevel ? kCompressionG4 : kCompressionFlate);
}

std::string EncodedPage::how() const {
    std::string how = m_origin + (m_kind == PixelKind::kBilevel ? " re-encoded to CCITT G4" : " re-encoded to Flate");
    return how;
}

// Decodes every row into one reused buffer and discards it, to meet any error before output
// begins. stream() opens the source again afterwards, so a RowSource must allow a second open()
// after close().
Status EncodedPage::check() {
    if (!m_needsCheck) return Status::success();
    Status status = m_rows->open();
    std::vector<uint8_t> row(RowBytes(m_kind, m_width));
    for (uint32_t y = 0; y < m_height && status.ok(); ++y) status = m_rows->readRow(row.data());
    m_rows->close();
    return status;
}

Status EncodedPage::stream(ByteSink& sink) {
    Status status = m_rows->open();
    if (status.ok()) status = EncodeRows(*m_rows, m_kind, m_width, m_height, sink);
    // Called even when open() failed, so a RowSource has to accept close() in that state.
    m_rows->close();
    return status;
}

}  // namespace zampdf
