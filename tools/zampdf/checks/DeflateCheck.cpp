#include "DeflateCheck.h"

#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "VerifyAhead.h"
#include "tools/zampdf/pages/Image.h"

namespace zampdf {
namespace {

// The bytes the whole-stream inflates under way hold, all threads together.
std::atomic<uint64_t> g_wholeInflateBytes{0};

// Reads `length` bytes at `offset` whole; false when the file gives fewer.
bool ReadWhole(int fd, uint64_t offset, uint8_t* to, uint64_t length) {
    uint64_t done = 0;
    while (done < length) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(length - done, uint64_t(1) << 30));
        const ssize_t got = pread(fd, to + done, want, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<uint64_t>(got);
    }
    return true;
}

}  // namespace

WholeInflate::WholeInflate(uint64_t dataSize, uint64_t need) {
    if (dataSize == 0 || dataSize > kWholeInflateLimit || need > kWholeInflateLimit - dataSize) return;
    const uint64_t reserve = dataSize + need;
    uint64_t held = g_wholeInflateBytes.load(std::memory_order_relaxed);
    do {
        if (held + reserve > kWholeInflateMemory) return;
    } while (!g_wholeInflateBytes.compare_exchange_weak(held, held + reserve, std::memory_order_relaxed));
    m_reserved = reserve;
    m_need = static_cast<size_t>(need);
    // Left uninitialised: only what is read and inflated into them takes memory.
    m_data.reset(new (std::nothrow) uint8_t[static_cast<size_t>(dataSize)]);
    if (m_data && need) m_out.reset(new (std::nothrow) uint8_t[m_need]);
    if (!m_data || (need && !m_out)) m_data.reset();
}

WholeInflate::~WholeInflate() {
    m_data.reset();
    m_out.reset();
    g_wholeInflateBytes.fetch_sub(m_reserved, std::memory_order_relaxed);
}

bool WholeInflate::inflate(size_t size, const uint8_t** out, size_t* produced) {
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    if (!decompressor) return false;
    // Exactly the room's bytes: a stream that makes fewer (SHORT_OUTPUT) or more
    // (INSUFFICIENT_SPACE) is left to zlib, which tells how many it made.
    size_t taken = 0;
    uint8_t spare = 0;
    const libdeflate_result result = libdeflate_zlib_decompress_ex(
        decompressor, m_data.get(), size, m_out ? m_out.get() : &spare, m_need, &taken, nullptr);
    libdeflate_free_decompressor(decompressor);
    if (result != LIBDEFLATE_SUCCESS) return false;
    *out = m_out.get();
    *produced = m_need;
    return true;
}

Status VerifyDeflateData(InputFile& file, uint64_t offset, uint64_t length, uint64_t need) {
    InputFileReading reading(file);
    const int fd = reading.fd();
    if (fd < 0) return Status::inputError(std::string("cannot open: ") + std::strerror(errno));
    {
        WholeInflate whole(length, need);
        const uint8_t* out = nullptr;
        size_t produced = 0;
        if (whole.ok() && ReadWhole(fd, offset, whole.data(), length) &&
            whole.inflate(static_cast<size_t>(length), &out, &produced))
            return Status::success();
    }
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return Status::inputError("zlib cannot start");
    std::vector<uint8_t> in(kChunkSize), out(kChunkSize);
    uint64_t done = 0, produced = 0;
    int result = Z_OK;
    while (result == Z_OK && done < length && !CheckAbandoned()) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(in.size(), length - done));
        const ssize_t got = pread(fd, in.data(), want, static_cast<off_t>(offset + done));
        if (got <= 0) break;
        done += static_cast<uint64_t>(got);
        stream.next_in = in.data();
        stream.avail_in = static_cast<uInt>(got);
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            result = inflate(&stream, Z_NO_FLUSH);
            produced += out.size() - stream.avail_out;
        } while (result == Z_OK && (stream.avail_in > 0 || stream.avail_out == 0));
        // Z_BUF_ERROR: everything given is used and more is needed.
        if (result == Z_BUF_ERROR) result = Z_OK;
    }
    const std::string zlibMessage = stream.msg ? stream.msg : "";
    inflateEnd(&stream);
    if (result != Z_STREAM_END && result != Z_OK)
        return Status::inputError("is damaged: " + (zlibMessage.empty() ? "zlib error " + std::to_string(result) : zlibMessage));
    if (result != Z_STREAM_END) return Status::inputError("ends before its Deflate stream does: the strip is truncated");
    if (produced < need)
        return Status::inputError("holds " + std::to_string(produced) + " of the " + std::to_string(need) +
                                  " bytes its rows need");
    return Status::success();
}

}  // namespace zampdf
