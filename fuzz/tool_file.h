// Helpers for the fuzz targets of the command-line tool's input readers: the fuzz input as a
// file on disk (the readers open their inputs by path), and the steps `zampdf create` takes with
// the pages a reader gives, with checks of what they produce.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/zampdf/pages/Image.h"

namespace toolfile {

inline void Fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    __builtin_trap();
}

inline std::string& PathSlot() {
    static std::string path;
    return path;
}

inline void RemoveFile() {
    if (!PathSlot().empty()) unlink(PathSlot().c_str());
}

// One file per process, rewritten with each input and removed at exit.
inline const std::string& Path() {
    std::string& path = PathSlot();
    if (path.empty()) {
        const char* dir = std::getenv("TMPDIR");
        std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/zampdf-fuzz-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        int fd = mkstemp(name.data());
        if (fd < 0) Fail("cannot make a temporary file");
        close(fd);
        path = name.data();
        std::atexit(RemoveFile);
    }
    return path;
}

// The input as the file's whole content.
inline const std::string& Write(const uint8_t* data, size_t size) {
    const std::string& path = Path();
    int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) Fail("cannot open the temporary file");
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) Fail("cannot write the temporary file");
        done += static_cast<size_t>(n);
    }
    close(fd);
    return path;
}

// Pages whose decoded image is larger are not streamed: the readers hold rows (and TIFF bands),
// so a few bytes claiming a huge image would only measure the allocator.
constexpr uint64_t kMaxPixels = 1u << 20;
constexpr uint64_t kMaxWidth = 1u << 16;

// The length of a zlib stream's inflated data, or -1 when it is not one complete stream.
inline int64_t InflatedSize(const std::vector<uint8_t>& bytes) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) Fail("inflateInit");
    std::vector<uint8_t> out(64 * 1024);
    z.next_in = const_cast<Bytef*>(bytes.data());
    z.avail_in = static_cast<uInt>(bytes.size());
    int64_t total = 0;
    int result = Z_OK;
    while (result == Z_OK) {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        result = inflate(&z, Z_NO_FLUSH);
        total += static_cast<int64_t>(out.size() - z.avail_out);
        if (result == Z_BUF_ERROR && z.avail_in == 0) break;
    }
    inflateEnd(&z);
    return result == Z_STREAM_END ? total : -1;
}

// The page tags every reader must give.
inline void CheckTags(const zampdf::PageTags& t) {
    if (t.width <= 0 || t.height <= 0) Fail("a page without a size");
    if (t.orientation < 1 || t.orientation > 8) Fail("orientation outside 1 to 8");
    if (t.resolution < 0 || t.resolution > 65535) Fail("resolution outside 0 to 65535");
    if (t.photometric == zampdf::kPhotometricPalette) {
        size_t entries = t.bitsPerSample <= 4 ? 16 : 256;
        if (t.palette.size() != 3 * entries) Fail("a colour map of the wrong size");
    }
}

// Checks, verifies and streams every page as `zampdf create` does. An encoded page's Flate
// stream must inflate to exactly its rows; a page passed through must be a range of the input,
// or exactly `passedThrough` where the format joins several ranges (PNG's IDAT chunks).
inline void RunPages(zampdf::PageList& pages, const uint8_t* data, size_t size,
                     const std::vector<uint8_t>* passedThrough = nullptr) {
    for (auto& page : pages) {
        if (!page) Fail("an empty page");
        const zampdf::PageTags& tags = page->tags();
        CheckTags(tags);
        (void)page->how();
        auto* encoded = dynamic_cast<zampdf::EncodedPage*>(page.get());
        const uint64_t pixels = static_cast<uint64_t>(tags.width) * static_cast<uint64_t>(tags.height);
        const bool large = pixels > kMaxPixels || static_cast<uint64_t>(tags.width) > kMaxWidth;
        if (encoded && large) continue;
        if (!page->check().ok()) return;
        // Verifying a passed-through strip decodes it: the same limit on the pixels.
        if (!large) {
            zampdf::Status verified = page->verify();
            if (!verified.ok()) {
                if (verified.message().empty()) Fail("a verification failure without a message");
                continue;
            }
        }
        zampdf::MemorySink sink;
        zampdf::Status status = page->stream(sink);
        if (!status.ok()) {
            if (status.message().empty()) Fail("a failure without a message");
            continue;
        }
        if (encoded) {
            if (encoded->kind() != zampdf::PixelKind::kBilevel) {
                const int64_t expect = static_cast<int64_t>(zampdf::RowBytes(encoded->kind(), static_cast<uint32_t>(tags.width))) *
                                       tags.height;
                if (InflatedSize(sink.bytes) != expect) Fail("the Flate stream does not hold the page's rows");
            } else if (sink.bytes.empty()) {
                Fail("an empty CCITT stream");
            }
        } else if (passedThrough) {
            if (sink.bytes.empty() || sink.bytes != *passedThrough) Fail("passed-through bytes that are not the input's image data");
        } else {
            if (sink.bytes.empty() || sink.bytes.size() > size ||
                std::search(data, data + size,
                            std::boyer_moore_horspool_searcher(sink.bytes.begin(), sink.bytes.end())) ==
                    data + size)
                Fail("passed-through bytes that are not a range of the input");
        }
    }
}

}  // namespace toolfile
