#include "reader/StreamData.h"

#include <memory>
#include <new>
#include <string>

#include "pdf/PdfDocument.h"
#include "pdf/PdfFilterChain.h"
#include "pdf/PdfObjects.h"
#include "pdf/PdfStreamPipeline.h"
#include "zampdf.h"

namespace {

// No filter, or the single Flate filter: 0, or ZAMPDF_ERR_FORMAT.
int32_t CheckFilter(const FilterChain& chain) {
    if (chain.form == FilterChain::kAbsent || (chain.form == FilterChain::kArray && chain.count == 0)) return 0;
    if (chain.form == FilterChain::kOther || chain.count > 1) return ZAMPDF_ERR_FORMAT;
    const FilterStage& stage = chain.stages[0];
    if (stage.type != FilterType::kFlate || stage.parametersMalformed) return ZAMPDF_ERR_FORMAT;
    return 0;
}

// Opens the stream's stored bytes through its cipher, with the Flate filter and its predictor
// stacked when the stream has them.
int32_t OpenStreamData(PdfFile& file, const PdfStream& stream, int32_t length, const ObjectCipher& cipher,
                       PdfStreamPipeline& pipeline) {
    FilterChain chain;
    ReadFilterChain(stream, FilterNames::kFull, chain);
    int32_t result = CheckFilter(chain);
    if (result) return result;
    const int32_t offset = stream.getDataOffset();
    if (length < 0 || offset < 0) return ZAMPDF_ERR_FORMAT;
    const FileReader reader = PdfFileReader(file);
    // AES data is read at its plain text's positions, after the vector and without the padding.
    int32_t plain = length;
    result = cipher.plainLength(reader, offset, length, &plain);
    if (result) return result == ZAMPDF_ERR_MEMORY ? result : ZAMPDF_ERR_FORMAT;
    const int32_t start = cipher.isAes() ? offset + ObjectCipher::kAesBlockSize : offset;
    pipeline.openFile(reader, start, plain, cipher);
    return pipeline.stack(chain.stages, StagesBefore(chain, ChainStop::kEnd), Predictors::kUndone);
}

}  // namespace

int32_t ReadStreamData(PdfFile& file, const PdfStream& stream, int32_t length, const ObjectCipher& cipher,
                       size_t limit, std::string& out) {
    out.clear();
    int32_t result = 0;
    try {
        std::unique_ptr<PdfStreamPipeline> pipeline(new PdfStreamPipeline());
        result = OpenStreamData(file, stream, length, cipher, *pipeline);
        if (result == 0) result = pipeline->readAll(out, limit);
        if (result == 0) result = pipeline->readRestOfSource();
    } catch (const std::bad_alloc&) {
        result = ZAMPDF_ERR_MEMORY;
    }
    if (result) out.clear();
    return result;
}

int32_t ReadStreamData(PdfFile& file, const PdfStream& stream, int32_t length, const ObjectCipher& cipher,
                       StreamDataSink sink, void* context) {
    try {
        std::unique_ptr<PdfStreamPipeline> pipeline(new PdfStreamPipeline());
        int32_t result = OpenStreamData(file, stream, length, cipher, *pipeline);
        if (result) return result;
        uint8_t piece[4096];
        for (;;) {
            const int32_t count = pipeline->read(piece, sizeof piece);
            if (count < 0) return count;
            if (count == 0) break;
            result = sink(context, piece, static_cast<size_t>(count));
            if (result) return result;
        }
        return pipeline->readRestOfSource();
    } catch (const std::bad_alloc&) {
        return ZAMPDF_ERR_MEMORY;
    }
}
