// Fuzzes cross-reference streams and object streams over arbitrary bytes presented as a file:
// every "N G obj" header found is a cross-reference map entry, the first few objects that name
// /XRef are read as cross-reference streams (entries through the predictor and the entry
// decoder), and objects are then resolved by number, those of object streams through the cache.
// The first byte chooses the depth of reference replacement (-1 to 2).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/ByteFile.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfObjects.h"
#include "pdf/PdfObjectsParser.h"
#include "reader/ObjectStreams.h"
#include "reader/XrefStreamLoader.h"
#include "zampdf.h"

namespace {

bool IsSpace(uint8_t c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == 0; }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Offsets of "N G obj" headers (at N's first digit), with N.
size_t FindHeaders(const uint8_t* data, size_t size, int32_t* offsets, int32_t* numbers, size_t most) {
    size_t found = 0;
    for (size_t i = 0; i + 3 <= size && found < most; ++i) {
        if (std::memcmp(data + i, "obj", 3) != 0) continue;
        size_t j = i;
        while (j > 0 && IsSpace(data[j - 1])) --j;
        size_t generationEnd = j;
        while (j > 0 && IsDigit(data[j - 1])) --j;
        if (j == generationEnd) continue;
        size_t numberEnd = j;
        while (j > 0 && IsSpace(data[j - 1])) --j;
        if (j == numberEnd) continue;
        numberEnd = j;
        while (j > 0 && IsDigit(data[j - 1]) && numberEnd - j < 7) --j;
        if (j == numberEnd) continue;
        int32_t number = 0;
        for (size_t k = j; k < numberEnd; ++k) number = number * 10 + (data[k] - '0');
        offsets[found] = static_cast<int32_t>(j);
        numbers[found] = number;
        ++found;
    }
    return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int32_t depth = static_cast<int32_t>(data[0] % 4) - 1;
    ++data;
    --size;
    IOFuncs table = bytefile::Table(data, size);
    PdfDocument document(&table);
    document.file().setHandle(1);

    constexpr size_t kMost = 256;
    int32_t offsets[kMost];
    int32_t numbers[kMost];
    const size_t headers = FindHeaders(data, size, offsets, numbers, kMost);

    // Cross-reference streams first, newest (last in the file) first, as a reader meets them.
    PdfObjectsParser loader(&document);
    int32_t streams = 0;
    for (size_t k = headers; k-- > 0 && streams < 4;) {
        const void* at = memmem(data + offsets[k], size - offsets[k] < 200 ? size - offsets[k] : 200, "/XRef", 5);
        if (!at) continue;
        ++streams;
        PdfStream* stream = nullptr;
        XrefStreamSummary summary;
        ReadXrefStream(document, loader, offsets[k], stream, summary);
    }
    for (size_t k = 0; k < headers; ++k) {
        if (!document.xref().contains(numbers[k])) document.xref().entry(numbers[k]) = offsets[k];
    }
    document.setCompressedObjects(std::unique_ptr<PdfCompressedObjects>(new ObjectStreamCache(document)));

    PdfObjectsParser parser(&document);
    parser.setDepth(depth);
    for (int32_t n = 1; n <= 64; ++n) {
        int32_t offset = 0;
        // Offset 0 is a free entry; a reader never reads there.
        if (document.xref().offsetOf(n, offset) == 0 && offset == 0) continue;
        if (!document.xref().contains(n)) continue;
        parser.resolve(n);
        parser.clearStore();
    }
    return 0;
}
