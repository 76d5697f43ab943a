#include "TiffSupport.h"

#include <sys/stat.h>
#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "tools/zampdf/pages/Image.h"

namespace zampdf {
namespace {

thread_local std::string t_lastError;

// libtiff names the failing function or the file as the module of a message; the tool's own
// message names the file and the page, so only the text is kept. Before the first row is read
// libtiff's row counter is (uint32)-1, which its read errors print as a row number: that part
// says nothing and goes.
void KeepError(const char*, const char* format, va_list arguments) {
    char text[512];
    std::vsnprintf(text, sizeof(text), format, arguments);
    std::string kept(text);
    for (const char* noise : {" at scanline 4294967295", " at row 4294967295", " at scanline -1"}) {
        const size_t at = kept.find(noise);
        if (at != std::string::npos) kept.erase(at, std::strlen(noise));
    }
    t_lastError = kept;
}

void DropWarning(const char*, const char*, va_list) {}

}  // namespace

void InstallTiffHandlers() {
    static const bool installed = [] {
        TIFFSetErrorHandler(KeepError);
        TIFFSetWarningHandler(DropWarning);
        return true;
    }();
    (void)installed;
}

// The state libtiff's procedures read through: the position libtiff seeks to, and a block of the
// file that holds the bytes around the last small read.
struct TiffReading::Reader {
    static constexpr size_t kBlock = 4 * 1024;
    static constexpr uint64_t kAlign = 512;

    std::shared_ptr<InputFile> file;
    int fd = -1;
    uint64_t position = 0;
    uint64_t blockStart = 0;
    size_t blockSize = 0;  // the bytes of the block read (fewer at the end of the file)
    std::unique_ptr<uint8_t[]> block;

    tmsize_t read(uint8_t* out, tmsize_t wanted) {
        if (wanted <= 0) return 0;
        const size_t size = static_cast<size_t>(wanted);
        if (position >= blockStart && position - blockStart + size <= blockSize) {
            std::memcpy(out, block.get() + (position - blockStart), size);
            position += size;
            return wanted;
        }
        if (size > kBlock - kAlign) {
            const int64_t got = ReadFileAt(fd, out, size, position);
            if (got < 0) return -1;
            position += static_cast<uint64_t>(got);
            return static_cast<tmsize_t>(got);
        }
        // The block from the aligned start at or before the position holds the whole piece
        // unless the file ends first.
        if (!block) block.reset(new uint8_t[kBlock]);
        const uint64_t start = position / kAlign * kAlign;
        const int64_t got = ReadFileAt(fd, block.get(), kBlock, start);
        if (got < 0) {
            blockSize = 0;
            return -1;
        }
        blockStart = start;
        blockSize = static_cast<size_t>(got);
        const uint64_t available = blockSize > position - start ? blockSize - (position - start) : 0;
        const size_t taken = static_cast<size_t>(std::min<uint64_t>(available, size));
        std::memcpy(out, block.get() + (position - start), taken);
        position += taken;
        return static_cast<tmsize_t>(taken);
    }

    uint64_t size() const {
        struct stat st {};
        return fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    }

    toff_t seek(toff_t offset, int whence) {
        uint64_t base = 0;
        if (whence == SEEK_CUR) base = position;
        else if (whence == SEEK_END) base = size();
        else if (whence != SEEK_SET) return static_cast<toff_t>(-1);
        // As lseek: the offset is added as a signed number, and the result may not be negative.
        const uint64_t target = base + offset;
        if (target > static_cast<uint64_t>(INT64_MAX)) {
            errno = EINVAL;
            return static_cast<toff_t>(-1);
        }
        position = target;
        return position;
    }

    static Reader& of(thandle_t handle) { return *static_cast<Reader*>(handle); }
    static tmsize_t readProc(thandle_t handle, void* out, tmsize_t size) {
        return of(handle).read(static_cast<uint8_t*>(out), size);
    }
    static tmsize_t writeProc(thandle_t, void*, tmsize_t) {
        errno = EBADF;
        return -1;
    }
    static toff_t seekProc(thandle_t handle, toff_t offset, int whence) { return of(handle).seek(offset, whence); }
    // The descriptor is the file's: it is released when the reading closes.
    static int closeProc(thandle_t) { return 0; }
    static toff_t sizeProc(thandle_t handle) { return of(handle).size(); }
    static int mapProc(thandle_t, void**, toff_t*) { return 0; }
    static void unmapProc(thandle_t, void*, toff_t) {}
};

TiffReading::TiffReading() = default;
TiffReading::~TiffReading() { close(); }

bool TiffReading::open(std::shared_ptr<InputFile> file) {
    close();
    InstallTiffHandlers();
    auto reader = std::make_unique<Reader>();
    reader->fd = file->acquire();
    if (reader->fd < 0) {
        t_lastError = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    reader->file = std::move(file);
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFF* tiff = nullptr;
    if (options) {
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kMaxWorkingMemory));
        tiff = TIFFClientOpenExt(reader->file->path().c_str(), "rm", reader.get(), Reader::readProc, Reader::writeProc,
                                 Reader::seekProc, Reader::closeProc, Reader::sizeProc, Reader::mapProc,
                                 Reader::unmapProc, options);
        TIFFOpenOptionsFree(options);
    }
    if (!tiff) {
        reader->file->release();
        return false;
    }
    m_reader = std::move(reader);
    m_tiff = tiff;
    return true;
}

void TiffReading::close() {
    if (m_tiff) TIFFClose(m_tiff);
    m_tiff = nullptr;
    if (m_reader) m_reader->file->release();
    m_reader.reset();
}

std::string TakeTiffError(const char* fallback) {
    std::string text = t_lastError.empty() ? std::string(fallback) : t_lastError;
    t_lastError.clear();
    return text;
}

}  // namespace zampdf
