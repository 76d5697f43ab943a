// `zampdf extract`: each page's image as the driver delivers it, in a standard container and
// without decoding: JPEG data as a .jpg file, Flate data with PNG row filters as a .png file,
// everything else as a one-strip TIFF whose strip is the delivered data. Memory stays the same
// whatever the image's size: the data goes to the file as it comes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tools/zampdf/cli/CommandTable.h"
#include "tools/zampdf/cli/Messages.h"
#include "tools/zampdf/cli/PageRanges.h"
#include "tools/zampdf/driver/Orientation.h"
#include "tools/zampdf/driver/PdfInput.h"

namespace zampdf {
namespace {

// A file written from the start, refusing to replace one unless asked. What is written collects
// in a buffer of fixed size (given by the caller, so that one serves every page) and goes to
// the file when the buffer is full and at the close: a page whose file fits takes a single
// write, and the offset patched at the end is patched in the buffer.
// A block of bytes left uninitialised, so that only what is written into it takes memory.
struct OutputBuffer {
    explicit OutputBuffer(size_t size) : bytes(new uint8_t[size]), length(size) {}
    uint8_t* data() { return bytes.get(); }
    size_t size() const { return length; }
    std::unique_ptr<uint8_t[]> bytes;
    size_t length;
};

class OutputFile {
public:
    explicit OutputFile(OutputBuffer& buffer) : buffer_(buffer) {}
    ~OutputFile() {
        if (fd_ >= 0) close(fd_);
    }
    Status Create(const std::string& path, bool force) {
        path_ = path;
        int flags = O_WRONLY | O_CREAT | O_TRUNC | (force ? 0 : O_EXCL);
        // The process's umask applies to the mode, as for every new file.
        fd_ = open(path.c_str(), flags, 0666);
        if (fd_ < 0) {
            if (errno == EEXIST) return Status::InputError(path + " exists; --force replaces it");
            return Status::InputError(path + ": " + std::strerror(errno));
        }
        return Status::Ok();
    }
    Status Write(const void* data, size_t size) {
        if (size > buffer_.size() - used_) {
            Status status = Flush();
            if (!status.ok()) return status;
        }
        if (size >= buffer_.size()) return WriteOut(data, size);
        std::memcpy(buffer_.data() + used_, data, size);
        used_ += size;
        return Status::Ok();
    }
    // Room at the end of the buffer for at least `least` bytes (the buffer is written out first
    // when it has less); Commit takes the bytes put there.
    Status Room(size_t least, uint8_t** at, size_t* room) {
        if (buffer_.size() - used_ < least) {
            Status status = Flush();
            if (!status.ok()) return status;
        }
        *at = buffer_.data() + used_;
        *room = buffer_.size() - used_;
        return Status::Ok();
    }
    void Commit(size_t size) { used_ += size; }
    Status WriteAt(uint64_t offset, const void* data, size_t size) {
        if (offset >= flushed_ && offset + size <= flushed_ + used_) {
            std::memcpy(buffer_.data() + (offset - flushed_), data, size);
            return Status::Ok();
        }
        Status status = Flush();
        if (!status.ok()) return status;
        if (pwrite(fd_, data, size, static_cast<off_t>(offset)) != static_cast<ssize_t>(size)) {
            return Status::InputError(path_ + ": " + std::strerror(errno));
        }
        return Status::Ok();
    }
    Status Close() {
        Status status = Flush();
        int fd = fd_;
        fd_ = -1;
        if (close(fd) != 0 && status.ok()) return Status::InputError(path_ + ": " + std::strerror(errno));
        return status;
    }
    void Remove() {
        used_ = 0;
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        unlink(path_.c_str());
    }
    uint64_t written() const { return flushed_ + used_; }

private:
    Status Flush() {
        Status status = WriteOut(buffer_.data(), used_);
        used_ = 0;
        return status;
    }
    Status WriteOut(const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        while (size > 0) {
            ssize_t n = write(fd_, bytes, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return Status::InputError(path_ + ": " + std::strerror(errno));
            bytes += n;
            size -= static_cast<size_t>(n);
            flushed_ += static_cast<uint64_t>(n);
        }
        return Status::Ok();
    }

    OutputBuffer& buffer_;
    size_t used_ = 0;
    int fd_ = -1;
    std::string path_;
    uint64_t flushed_ = 0;
};

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
void PutBig32(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v >> 24);
    at[1] = static_cast<uint8_t>(v >> 16);
    at[2] = static_cast<uint8_t>(v >> 8);
    at[3] = static_cast<uint8_t>(v);
}

enum class Container { Jpeg, Png, Tiff };

Container ContainerOf(const PageDescription& page) {
    if (page.compression == ZAMPDF_COMPRESSION_JPEG) return Container::Jpeg;
    if (page.compression == ZAMPDF_COMPRESSION_FLATE && page.predictor == ZAMPDF_PREDICTOR_PNG) return Container::Png;
    return Container::Tiff;
}

const char* Suffix(Container container) {
    return container == Container::Jpeg ? "jpg" : container == Container::Png ? "png" : "tif";
}

// TIFF's compression for the driver's: its own numbers, Flate as zlib (8).
uint32_t TiffCompression(int32_t compression) {
    return compression == ZAMPDF_COMPRESSION_FLATE ? 8 : static_cast<uint32_t>(compression);
}

// The directory of a one-strip little-endian TIFF whose strip starts at byte 8.
std::vector<uint8_t> TiffDirectory(const PageDescription& page, uint32_t stripLength, uint32_t directoryOffset) {
    struct Entry {
        uint16_t tag, type;
        uint32_t count;
        std::vector<uint8_t> value;
    };
    std::vector<Entry> entries;
    auto shortEntry = [&](uint16_t tag, uint32_t value) {
        std::vector<uint8_t> v;
        Put16(v, value);
        Put16(v, 0);
        entries.push_back({tag, 3, 1, v});
    };
    auto longEntry = [&](uint16_t tag, uint32_t value) {
        std::vector<uint8_t> v;
        Put32(v, value);
        entries.push_back({tag, 4, 1, v});
    };
    const uint32_t samples = page.samplesPerPixel > 0 ? static_cast<uint32_t>(page.samplesPerPixel) : 1;
    longEntry(256, static_cast<uint32_t>(page.width));
    longEntry(257, static_cast<uint32_t>(page.height));
    {
        std::vector<uint8_t> v;
        for (uint32_t i = 0; i < samples; ++i) Put16(v, static_cast<uint32_t>(page.bitsPerSample));
        entries.push_back({258, 3, samples, v});
    }
    shortEntry(259, TiffCompression(page.compression));
    shortEntry(262, static_cast<uint32_t>(page.photometric < 0 ? ZAMPDF_PHOTOMETRIC_BLACK_IS_ZERO : page.photometric));
    longEntry(273, 8);
    shortEntry(274, static_cast<uint32_t>(TiffOrientation(page.orientation)));
    shortEntry(277, samples);
    longEntry(278, static_cast<uint32_t>(page.height));
    longEntry(279, stripLength);
    {
        std::vector<uint8_t> v;
        Put32(v, static_cast<uint32_t>(page.resolution > 0 ? page.resolution : 72));
        Put32(v, 1);
        entries.push_back({282, 5, 1, v});
        entries.push_back({283, 5, 1, v});
    }
    shortEntry(284, 1);
    if (page.t4Options > 0 && page.compression == ZAMPDF_COMPRESSION_CCITT_G3) {
        longEntry(292, static_cast<uint32_t>(page.t4Options));
    }
    shortEntry(296, 2);  // inches
    if (page.predictor == ZAMPDF_PREDICTOR_HORIZONTAL) shortEntry(317, 2);
    if (!page.colorMap.empty() && page.photometric == ZAMPDF_PHOTOMETRIC_PALETTE) {
        std::vector<uint8_t> v;
        for (uint16_t c : page.colorMap) Put16(v, c);
        entries.push_back({320, 3, static_cast<uint32_t>(page.colorMap.size()), v});
    }

    std::vector<uint8_t> out;
    Put16(out, static_cast<uint32_t>(entries.size()));
    // Values longer than four bytes go after the directory.
    uint32_t extra = directoryOffset + 2 + static_cast<uint32_t>(entries.size()) * 12 + 4;
    std::vector<uint8_t> tail;
    for (const Entry& e : entries) {
        Put16(out, e.tag);
        Put16(out, e.type);
        Put32(out, e.count);
        if (e.value.size() <= 4) {
            std::vector<uint8_t> v = e.value;
            v.resize(4, 0);
            out.insert(out.end(), v.begin(), v.end());
        } else {
            Put32(out, extra + static_cast<uint32_t>(tail.size()));
            tail.insert(tail.end(), e.value.begin(), e.value.end());
            if (tail.size() % 2) tail.push_back(0);
        }
    }
    Put32(out, 0);
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// A chunk whose data already stands at chunk + 8: its length and type in front, its check value
// behind.
void PngChunkAround(uint8_t* chunk, const char* type, uint32_t length) {
    PutBig32(chunk, length);
    std::memcpy(chunk + 4, type, 4);
    PutBig32(chunk + 8 + length, static_cast<uint32_t>(crc32(0, chunk + 4, length + 4)));
}

Status WritePngChunk(OutputFile& file, const char* type, const uint8_t* data, uint32_t length) {
    uint8_t head[8];
    PutBig32(head, length);
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0, head + 4, 4);
    if (length) crc = crc32(crc, data, length);
    uint8_t tail[4];
    PutBig32(tail, static_cast<uint32_t>(crc));
    Status status = file.Write(head, 8);
    if (status.ok() && length) status = file.Write(data, length);
    if (status.ok()) status = file.Write(tail, 4);
    return status;
}

Status PngHeader(OutputFile& file, const PageDescription& page) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Status status = file.Write(kSignature, 8);
    if (!status.ok()) return status;
    uint8_t header[13];
    PutBig32(header, static_cast<uint32_t>(page.width));
    PutBig32(header + 4, static_cast<uint32_t>(page.height));
    header[8] = static_cast<uint8_t>(page.bitsPerSample);
    const bool palette = page.photometric == ZAMPDF_PHOTOMETRIC_PALETTE && !page.colorMap.empty();
    header[9] = palette ? 3 : page.samplesPerPixel == 3 ? 2 : 0;
    header[10] = header[11] = header[12] = 0;
    status = WritePngChunk(file, "IHDR", header, 13);
    if (!status.ok() || !palette) return status;
    const size_t entries = page.colorMap.size() / 3;
    const size_t used = entries < (1u << page.bitsPerSample) ? entries : (1u << page.bitsPerSample);
    std::vector<uint8_t> plte;
    for (size_t i = 0; i < used; ++i)
        for (size_t plane = 0; plane < 3; ++plane) plte.push_back(static_cast<uint8_t>(page.colorMap[plane * entries + i] >> 8));
    return WritePngChunk(file, "PLTE", plte.data(), static_cast<uint32_t>(plte.size()));
}

struct Totals {
    int images = 0;
    uint64_t bytes = 0;
};

// The output buffer's size (a Group 4 or JPEG page of a scan mostly fits), and the least room a
// read of the driver is given.
constexpr size_t kOutputBuffer = size_t(1) << 18;
constexpr size_t kLeastRead = size_t(1) << 16;

Status ExtractPage(PdfInput& input, int32_t number, const std::string& root, bool force, OutputBuffer& buffer,
                   Totals* totals) {
    PageDescription page;
    Status status = input.OpenPage(number, &page);
    if (!status.ok()) return status;
    const Container container = ContainerOf(page);
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "-%03d.%s", number, Suffix(container));
    const std::string path = root + suffix;
    OutputFile file(buffer);
    status = file.Create(path, force);
    if (!status.ok()) return status;
    if (container == Container::Tiff) {
        uint8_t header[8] = {'I', 'I', 42, 0, 0, 0, 0, 0};
        status = file.Write(header, 8);
    } else if (container == Container::Png) {
        status = PngHeader(file, page);
    }
    // The driver delivers straight into the output buffer; a PNG chunk's head and check value
    // go around the data there.
    const size_t head = container == Container::Png ? 8 : 0;
    const size_t frame = container == Container::Png ? head + 4 : 0;
    uint64_t data = 0;
    for (bool done = false; status.ok() && !done;) {
        uint8_t* at = nullptr;
        size_t room = 0;
        status = file.Room(kLeastRead + frame, &at, &room);
        if (!status.ok()) break;
        const size_t ask = room - frame < size_t(INT32_MAX) ? room - frame : size_t(INT32_MAX);
        int32_t got = 0;
        status = input.Read(at + head, static_cast<int32_t>(ask), &got, &done);
        if (!status.ok() || got == 0) continue;
        data += static_cast<uint64_t>(got);
        if (container == Container::Png) PngChunkAround(at, "IDAT", static_cast<uint32_t>(got));
        file.Commit(static_cast<size_t>(got) + frame);
    }
    if (status.ok() && container == Container::Tiff) {
        // The directory after the strip, on a word boundary, and its offset in the header.
        if (file.written() % 2) status = file.Write("", 1);
        const uint64_t offset = file.written();
        if (status.ok() && offset > 0xFFFFFFF0u) status = Status::InputError(path + ": beyond the 4 GiB of a TIFF file");
        if (status.ok()) {
            std::vector<uint8_t> directory = TiffDirectory(page, static_cast<uint32_t>(data), static_cast<uint32_t>(offset));
            status = file.Write(directory.data(), directory.size());
        }
        uint8_t at[4] = {static_cast<uint8_t>(offset), static_cast<uint8_t>(offset >> 8), static_cast<uint8_t>(offset >> 16),
                         static_cast<uint8_t>(offset >> 24)};
        if (status.ok()) status = file.WriteAt(4, at, 4);
    }
    if (status.ok() && container == Container::Png) status = WritePngChunk(file, "IEND", nullptr, 0);
    if (status.ok()) status = file.Close();
    input.ClosePage();
    if (!status.ok()) {
        file.Remove();
        return status;
    }
    ++totals->images;
    totals->bytes += data;
    return Status::Ok();
}

bool CheckMode(const std::string& value, std::string* error) {
    ImageMode mode;
    if (ParseImageMode(value, &mode)) return true;
    *error = "is first, stack or image";
    return false;
}

int RunExtract(const Arguments& arguments) {
    const std::string file = arguments.operands()[0];
    std::string root = arguments.operands().size() > 1 ? arguments.operands()[1] : file;
    if (arguments.operands().size() == 1 && root.size() > 4 && root.compare(root.size() - 4, 4, ".pdf") == 0) {
        root.resize(root.size() - 4);
    }
    ImageMode mode = ImageMode::First;
    ParseImageMode(arguments.Value("--mode", "first"), &mode);
    if (root == "-") {
        Message("extract writes a file for each page and not to standard output: ROOT - names no files");
        return kExitUsage;
    }
    // A folder the files cannot go into fails every page the same way: told once, before any
    // page is read.
    const size_t slash = root.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : root.substr(0, slash);
    struct stat st {};
    std::string why;
    if (stat(folder.c_str(), &st) != 0) why = std::strerror(errno);
    else if (!S_ISDIR(st.st_mode)) why = "not a folder";
    else if (access(folder.c_str(), W_OK | X_OK) != 0) why = std::strerror(errno);
    if (!why.empty()) {
        Message("cannot create files in the folder " + folder + ": " + why);
        return kExitUsage;
    }
    DriverLibrary driver;
    Status status = driver.Load();
    if (!status.ok()) return Report(status);
    PdfInput input(driver);
    status = input.Open(file, mode);
    if (!status.ok()) return Report(status);
    std::vector<int32_t> pages;
    const int32_t count = input.PageCount();
    if (arguments.Has("--pages")) {
        // The lists of the edit commands: "1-3,7,9-z", each page once.
        status = ParsePageList(arguments.Value("--pages"), count, &pages);
        if (!status.ok()) {
            Message(file + ": --pages " + arguments.Value("--pages") + ": " + status.message());
            return kExitUsage;
        }
    } else {
        for (int32_t p = 1; p <= count; ++p) pages.push_back(p);
    }
    const bool progress = !arguments.quiet() && isatty(2) && pages.size() > 1;
    Totals totals;
    OutputBuffer buffer(kOutputBuffer);
    int failures = 0;
    int exitCode = kExitOk;
    for (size_t i = 0; i < pages.size(); ++i) {
        if (progress) std::fprintf(stderr, "\rzampdf: page %zu of %zu", i + 1, pages.size());
        status = ExtractPage(input, pages[i], root, arguments.Has("--force"), buffer, &totals);
        if (!status.ok()) {
            if (progress) std::fprintf(stderr, "\n");
            Report(status);
            ++failures;
            exitCode = status.isDriverError() ? kExitDriver : kExitUsage;
        }
    }
    if (progress) std::fprintf(stderr, "\n");
    if (!arguments.quiet()) {
        Message("extracted " + std::to_string(totals.images) + " image" + (totals.images == 1 ? "" : "s") + " (" +
                std::to_string(totals.bytes) + " bytes) to " + root + "-NNN" +
                (failures ? ", " + std::to_string(failures) + " page" + (failures == 1 ? "" : "s") + " failed" : ""));
    }
    return exitCode;
}

}  // namespace

const Command& ExtractCommand() {
    static const Command command = {
        "extract",
        "FILE.pdf [ROOT] [options]",
        "each page's image as the driver delivers it, in a JPEG, PNG or TIFF file",
        "Writes the image of each page as the driver delivers it, without decoding it:\n"
        "JPEG data as ROOT-NNN.jpg unchanged, Flate data with PNG row filters as\n"
        "ROOT-NNN.png, CCITT, LZW, Flate and uncompressed data (RunLength, ASCIIHex\n"
        "and ASCII85 removed by the driver) as the single strip of ROOT-NNN.tif, its\n"
        "tags from the page's. NNN is the page number; ROOT is FILE without .pdf\n"
        "unless given. An existing file is not replaced without --force.\n",
        {
            {"--pages", nullptr, "LIST", "only these pages, in this order: numbers and ranges as for delete,\n"
                                        "\"1-3,7,9-z\""},
            {"--mode", nullptr, "MODE", "first (the first image of a page, the default), stack (a page's\n"
                                        "images as one) or image (every image a page)", CheckMode},
            {"--force", "-f", nullptr, "replace files that exist"},
        },
        1,
        2,
        RunExtract,
    };
    return command;
}

}  // namespace zampdf
