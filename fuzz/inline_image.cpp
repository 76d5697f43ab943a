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
#include "pdf/PdfDocument.h"
#include "fuzz/ByteFile.h"
#include "zampdf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int32_t offset = data[0];
    ++data;
    --size;
    // The content exactly, with nothing readable behind it.
    std::vector<uint8_t> content(data, data + size);
    IOFuncs table = bytefile::Table(content.data(), content.size());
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
