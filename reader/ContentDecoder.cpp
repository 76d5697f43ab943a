#include "reader/ContentDecoder.h"

#include <cstring>
#include <string>

#include "pdf/PdfDocument.h"
#include "pdf/PdfFilterChain.h"
#include "pdf/PdfObjects.h"
#include "pdf/PdfStreamPipeline.h"
#include "support/Memory.h"
#include "zampdf.h"

namespace {

// Content is decoded whole through its chain of filters, or taken as it is stored when it names
// none. A chain holding a filter the pipeline cannot decode is refused when it is stacked.
bool StoredAsItIs(const FilterChain& chain) {
    return chain.form == FilterChain::kAbsent || (chain.form == FilterChain::kArray && chain.count == 0);
}

void Replace(uint8_t*& buffer, uint8_t* block) {
    if (buffer) MemFree(buffer);
    buffer = block;
}

}  // namespace

int32_t DecodeContent(ZamPdfPage* page, PdfStream& stream, const ObjectCipher& cipher) {
    const bool encrypted = cipher.active();
    ZamPdfDoc* document = page->document;
    PdfFile& file = document->pdfDocument->file();
    FilterChain chain;
    ReadFilterChain(stream, FilterNames::kFull, chain);
    if (chain.form == FilterChain::kOther || chain.count > kMaxFilterStages) return ZAMPDF_ERR_FORMAT;
    int32_t length = 0;
    int32_t result = stream.getInt("/Length", length);
    if (result != 0) return result;
    // A length beyond the file names bytes that are not there: nothing is allocated for it.
    if (length < 0 || (document->fileLength > 0 && length > document->fileLength)) return ZAMPDF_ERR_FORMAT;

    if (StoredAsItIs(chain)) {
        auto* data = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(length) + 1, 0));
        if (!data) return ZAMPDF_ERR_MEMORY;
        Replace(page->reading.contentData, data);
        page->reading.contentLength = 0;
        page->reading.contentCursor = 0;
        result = stream.loadData(file);
        if (result != 0) return result;
        const std::string& loaded = stream.getData();
        int32_t count = static_cast<int32_t>(loaded.size()) < length ? static_cast<int32_t>(loaded.size()) : length;
        if (encrypted) {
            // The stored bytes decrypt to at most as many (AES drops its vector and padding).
            std::string plain(loaded, 0, static_cast<size_t>(count));
            result = cipher.decryptWhole(plain);
            if (result != 0) return result;
            count = static_cast<int32_t>(plain.size());
            std::memcpy(data, plain.data(), plain.size());
            page->reading.contentInMemory = true;
        } else {
            std::memcpy(data, loaded.data(), static_cast<size_t>(count));
        }
        page->reading.contentLength = count;
        return 0;
    }

    page->reading.contentInMemory = true;
    int64_t wanted = int64_t(length) * 80;
    int32_t capacity = wanted > kContentCapacityLimit ? kContentCapacityLimit : static_cast<int32_t>(wanted);
    auto* raw = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(length) + 1, 0));
    if (!raw) return ZAMPDF_ERR_MEMORY;
    Replace(page->reading.contentRaw, raw);
    auto* data = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(capacity) + 1, 0));
    if (!data) return ZAMPDF_ERR_MEMORY;
    Replace(page->reading.contentData, data);
    page->reading.contentLength = 0;
    page->reading.contentCursor = 0;
    result = stream.loadData(file);
    if (result != 0) return result;
    const std::string& loaded = stream.getData();
    if (static_cast<int32_t>(loaded.size()) < length) return ZAMPDF_ERR_FORMAT;
    if (encrypted) {
        std::string plain(loaded, 0, static_cast<size_t>(length));
        result = cipher.decryptWhole(plain);
        if (result != 0) return result;
        length = static_cast<int32_t>(plain.size());
        std::memcpy(raw, plain.data(), plain.size());
    } else {
        std::memcpy(raw, loaded.data(), static_cast<size_t>(length));
    }
    PdfStreamPipeline pipeline;
    pipeline.openMemory(raw, length);
    result = pipeline.stack(chain.stages, chain.count, Predictors::kUndone);
    int32_t produced = 0;
    if (result == 0) result = pipeline.readFull(data, capacity, &produced);
    if (result == 0) result = pipeline.failed();
    if (result != 0) return result;
    if (produced >= capacity) return ZAMPDF_ERR_FORMAT;
    page->reading.contentLength = produced;
    return 0;
}
