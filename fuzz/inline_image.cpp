// Fuzzes the inline-image search over arbitrary content bytes. The same bytes also serve as the
// document's file, so that references inside an inline dictionary are loaded from them.
// The first byte gives the file offset of the content.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "pdf/PdfContentsParser.h"
#include "pdf/PdfObjects.h"
#include "reader/PdfDocument.h"
#include "zampdf.h"

namespace {

const uint8_t* g_bytes = nullptr;
size_t g_size = 0;
int64_t g_position = 0;

int32_t Read(int32_t, void* buffer, int32_t count) {
    if (count < 0) return ZAMPDF_ERR_READ;
    int64_t available = static_cast<int64_t>(g_size) - g_position;
    if (available <= 0) return 0;
    int32_t n = static_cast<int32_t>(available < count ? available : count);
    std::memcpy(buffer, g_bytes + g_position, static_cast<size_t>(n));
    g_position += n;
    return n;
}

int32_t Seek(int32_t, int32_t offset, int32_t origin) {
    int64_t base = origin == 0 ? 0 : origin == 1 ? g_position : static_cast<int64_t>(g_size);
    int64_t target = base + offset;
    if (target < 0 || target > INT32_MAX) return ZAMPDF_ERR_SEEK;
    g_position = target;
    return static_cast<int32_t>(target);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int32_t offset = data[0];
    ++data;
    --size;
    // The content exactly, with nothing readable behind it.
    std::vector<uint8_t> content(data, data + size);
    g_bytes = content.data();
    g_size = content.size();
    g_position = 0;

    IOFuncs table{};
    table.Version = ZAMPDF_IO_VERSION;
    table.Read = Read;
    table.Seek = Seek;
    PdfDocument document(&table);
    document.file().setHandle(1);
    for (int32_t n = 1; n <= 4 && size; ++n) document.xref().entry(n) = static_cast<int32_t>((n * 97u) % size);

    PdfContentsParser parser(&document);
    std::unique_ptr<PdfStream> stream(parser.findInlineImage(content.data(), content.size(), offset));
    if (stream) {
        // The data lies inside the content, at the offset reported.
        const int64_t at = static_cast<int64_t>(stream->getDataOffset()) - offset;
        if (at < 0 || at + static_cast<int64_t>(stream->getData().size()) > static_cast<int64_t>(size) ||
            std::memcmp(content.data() + at, stream->getData().data(), stream->getData().size()) != 0 ||
            stream->getLength() != static_cast<int32_t>(stream->getData().size())) {
            __builtin_trap();
        }
        int32_t value = 0;
        stream->getInt("/W", value);
        std::unique_ptr<PdfObject> copy(stream->clone());
    }
    return 0;
}
