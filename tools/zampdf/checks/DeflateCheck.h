// The check of zlib data carried into the PDF as it stands (a TIFF's Deflate strip, a PNG's image
// data): inflated to its end, to nowhere, since libtiff would stop once it has the rows and miss
// damage after them, and the end of the stream carries its check value.
//
// A stream is inflated whole by libdeflate when its data and what it inflates to fit the memory
// that whole-stream checks share; libdeflate's success (the stream ends, its check value right,
// at least the rows' bytes made) accepts it. Anything else, and a stream too large for the
// memory free, is inflated in pieces by zlib, whose verdict and message stand: what is refused
// and how it is told are zlib's either way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "tools/zampdf/inputs/InputFile.h"
#include "tools/zampdf/pages/Status.h"

namespace zampdf {

// The `length` bytes at `offset` of the file, which must inflate to at least `need` bytes and end
// with their stream; an error without the data's name otherwise ("is damaged: ...").
Status VerifyDeflateData(InputFile& file, uint64_t offset, uint64_t length, uint64_t need);

// Memory for one whole-stream inflate: room for the stream's data and for `need` bytes of output,
// taken from what every check in the process shares (kWholeInflateMemory, a stream at most
// kWholeInflateLimit). Empty (ok() false) when the stream is larger or the memory is taken: the
// caller inflates in pieces.
class WholeInflate {
public:
    static constexpr uint64_t kWholeInflateLimit = uint64_t(64) << 20;
    static constexpr uint64_t kWholeInflateMemory = uint64_t(128) << 20;

    WholeInflate(uint64_t dataSize, uint64_t need);
    ~WholeInflate();
    WholeInflate(const WholeInflate&) = delete;
    WholeInflate& operator=(const WholeInflate&) = delete;

    bool ok() const { return m_data != nullptr; }
    uint8_t* data() { return m_data.get(); }
    // Inflates the first `size` bytes of data(): true when libdeflate takes them as one zlib
    // stream (bytes after its end aside) that makes from `need` up to the room's bytes, which
    // *out then holds (*produced of them).
    bool inflate(size_t size, const uint8_t** out, size_t* produced);

private:
    uint64_t m_reserved = 0;
    size_t m_need = 0;
    std::unique_ptr<uint8_t[]> m_data;
    std::unique_ptr<uint8_t[]> m_out;
};

}  // namespace zampdf
