/*
 * Inflates one byte range of an open file piece by piece and throws the output away, counting only
 * how much came out. It passes when zlib reaches the end of the stream, where the stream's
 * checksum is compared, and the count covers what the caller needs. A worker that is told to stop
 * leaves the loop between two pieces.
 */
#include "DeflateCheck.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "VerifyAhead.h"
#include "tools/zampdf/pages/Image.h"

namespace zampdf {

Status VerifyDeflateData(InputFile& file, uint64_t offset, uint64_t length, uint64_t need) {
    InputFileReading reading(file);
    const int fd = reading.fd();
    if (fd < 0) return Status::inputError(std::string("cannot open: ") + std::strerror(errno));
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return Status::inputError("zlib cannot start");
    std::vector<uint8_t> in(kChunkSize), out(kChunkSize);
    uint64_t done = 0, produced = 0;
    int result = Z_OK;
    while (result == Z_OK && done < length && !CheckAbandoned()) {
        // The last piece is cut to what is left of the range, so the bytes after the strip never
        // reach zlib.
        const size_t want = static_cast<size_t>(std::min<uint64_t>(in.size(), length - done));
        const ssize_t got = pread(fd, in.data(), want, static_cast<off_t>(offset + done));
        if (got <= 0) break;
        done += static_cast<uint64_t>(got);
        stream.next_in = in.data();
        stream.avail_in = static_cast<uInt>(got);
        // One input piece can fill the output buffer many times: go on while input is left or the
        // buffer came back full, since zlib may then hold more output.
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
