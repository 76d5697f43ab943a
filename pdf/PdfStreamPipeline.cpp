/*
 * Decoding works by pulling from the end of the chain. A read asks the last stage for bytes; when
 * that stage's input runs dry, pullStage asks the stage before it, and so on down to m_inputs[0],
 * which takes bytes from the file or from memory. An open call must come first, then stack, then
 * the reads, because stack builds fresh decoders but does not start or rewind the source. Stage k
 * always works on m_inputs[k], and a predictor that has to be undone takes a stage of its own
 * right behind its decoder.
 */
#include "pdf/PdfStreamPipeline.h"

#include <new>

#include "filters/FlateDecoder.h"
#include "filters/LzwDecoder.h"
#include "filters/Predictor.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfObjects.h"
#include "zampdf.h"

namespace {

// Seeks on every call, so the result does not depend on where an earlier reader left the file.
// Short reads are gathered: for count 100, reads of 60 and 40 succeed, while 60 followed by 0 is
// an error even though 60 bytes are already in the buffer.
int32_t ReadPdfFile(void* file, int32_t offset, uint8_t* bytes, int32_t count) {
    auto* pdfFile = static_cast<PdfFile*>(file);
    if (pdfFile->seek(offset, 0) < 0) return ZAMPDF_ERR_FORMAT;
    while (count > 0) {
        int32_t got = pdfFile->read(bytes, count);
        if (got <= 0) return ZAMPDF_ERR_FORMAT;
        bytes += got;
        count -= got;
    }
    return 0;
}

// Flate and LZW count as image codecs here although the pipeline can decode them, so a chain cut
// before its image codec stops at them too.
bool IsImageCodec(FilterType type) {
    return type == FilterType::kCcittFax || type == FilterType::kDct || type == FilterType::kJpx ||
           type == FilterType::kJbig2 || type == FilterType::kLzw || type == FilterType::kFlate ||
           type == FilterType::kUnknown;
}

// The predictor a Flate or LZW stage's parameters name: 0 with the four values (1, 1, 8, 1 for
// those absent), or ZAMPDF_ERR_FORMAT for an entry that is not a number.
int32_t PredictorValues(const PdfDictionary* parameters, int32_t values[4]) {
    values[0] = 1;
    values[1] = 1;
    values[2] = 8;
    values[3] = 1;
    if (!parameters) return 0;
    const char* const keys[] = {"/Predictor", "/Colors", "/BitsPerComponent", "/Columns"};
    for (int k = 0; k < 4; ++k) {
        // The find call separates an absent key, which keeps its default, from a present entry
        // that getInt refuses, which is an error.
        if (parameters->find(keys[k]) && parameters->getInt(keys[k], values[k]) != 0) return ZAMPDF_ERR_FORMAT;
    }
    return 0;
}

}  // namespace

FileReader PdfFileReader(PdfFile& file) { return FileReader{ReadPdfFile, &file}; }

size_t StagesBefore(const FilterChain& chain, ChainStop stop) {
    if (stop == ChainStop::kStored || chain.form == FilterChain::kAbsent || chain.form == FilterChain::kOther) return 0;
    if (stop == ChainStop::kEnd) return chain.count;
    // Counts up to the first image codec: ASCII85 followed by Flate gives 1, and a chain that
    // starts with DCT gives 0.
    size_t count = 0;
    while (count < chain.count && count < kMaxFilterStages && !IsImageCodec(chain.stages[count].type)) ++count;
    return count;
}

// One decoder of the stack, over the input the pipeline gives it.
struct PdfStreamPipeline::Stage {
    enum Kind { kHex, kBase85, kRunLength, kFlate, kLzw, kPredictor };

    int32_t decode(FilterInput& input, uint8_t* output, int32_t capacity) {
        switch (kind) {
        case kHex: return hex.decode(input, output, capacity);
        case kBase85: return base85.decode(input, output, capacity);
        case kRunLength: return runLength.decode(input, output, capacity);
        case kFlate: return flate->decode(input, output, capacity);
        case kLzw: return lzw->decode(input, output, capacity);
        case kPredictor: return undoPredictor(input, output, capacity);
        }
        return ZAMPDF_ERR_FORMAT;
    }

    int32_t pending() const {
        switch (kind) {
        case kBase85: return base85.pending();
        case kRunLength: return runLength.pending();
        default: return 0;
        }
    }

    // The predictor is fed the bytes of the decoder before it as they are held; a row it cannot
    // complete at the end of the data is dropped.
    int32_t undoPredictor(FilterInput& input, uint8_t* output, int32_t capacity) {
        // Each round offers the predictor the held input and the room left, then works out
        // progress from what it changed. With capacity 100 and 40 written, room starts at 60; if
        // the predictor leaves 10, it produced 50 and written becomes 90.
        int32_t written = 0;
        while (written < capacity) {
            const int32_t status = input.refill();
            // Rows already written are returned before an error, since a negative result would
            // hide them from the caller.
            if (status < 0) return written ? written : status;
            // At the end of the data the predictor is still called, with no input, and the loop
            // goes on for as long as that yields output.
            const uint8_t* data = status > 0 ? input.heldBytes() : nullptr;
            const size_t held = status > 0 ? static_cast<size_t>(input.heldCount()) : 0;
            size_t left = held;
            uint8_t* out = output + written;
            size_t room = static_cast<size_t>(capacity - written);
            const int32_t result = predictor->decode(data, left, out, room);
            if (result != 0) return written ? written : result;
            const int32_t produced = static_cast<int32_t>(static_cast<size_t>(capacity - written) - room);
            input.consume(static_cast<int32_t>(held - left));
            written += produced;
            // Without input taken or output made, another round would find the same state and
            // never end.
            if (produced == 0 && left == held) break;
        }
        return written;
    }

    Kind kind = kHex;
    HexDecoder hex{};
    Base85Decoder base85{};
    RunLengthDecoder runLength{};
    // These three are created together with the matching kind, and decode dereferences them on the
    // strength of kind alone.
    std::unique_ptr<FlateDecoder> flate;
    std::unique_ptr<LzwDecoder> lzw;
    std::unique_ptr<Predictor> predictor;
    // The pull callback receives just a Stage pointer; these two fields lead it back to the
    // pipeline and to the input with the same index.
    PdfStreamPipeline* pipeline = nullptr;
    size_t index = 0;
};

PdfStreamPipeline::PdfStreamPipeline() : m_cipher(), m_inputs{} {}

// Defined here because destroying the stages needs the complete Stage and decoder types, which the
// header merely declares.
PdfStreamPipeline::~PdfStreamPipeline() = default;

void PdfStreamPipeline::dropStages() {
    for (size_t k = 0; k < m_count; ++k) m_stages[k].reset();
    m_count = 0;
}

void PdfStreamPipeline::openFile(const FileReader& file, int32_t offset, int32_t length, const ObjectCipher& cipher) {
    dropStages();
    // The input is given the address of this member copy, so the caller's cipher may go away after
    // the call. Deleted copying keeps that address valid.
    m_cipher = cipher;
    m_inputs[0].startFile(file, offset, length, &m_cipher);
}

void PdfStreamPipeline::openMemory(const uint8_t* bytes, int32_t length) {
    dropStages();
    m_cipher = ObjectCipher();
    m_inputs[0].startMemory(bytes, length);
}

int32_t PdfStreamPipeline::pullStage(void* context, uint8_t* bytes, int32_t capacity) {
    auto* stage = static_cast<Stage*>(context);
    return stage->pipeline->decodeStage(stage->index, bytes, capacity);
}

int32_t PdfStreamPipeline::decodeStage(size_t index, uint8_t* output, int32_t capacity) {
    return m_stages[index]->decode(m_inputs[index], output, capacity);
}

int32_t PdfStreamPipeline::stack(const FilterStage* stages, size_t count, Predictors predictors) {
    dropStages();
    try {
        for (size_t k = 0; k < count; ++k) {
            const FilterStage& filter = stages[k];
            Stage::Kind kind;
            switch (filter.type) {
            case FilterType::kAsciiHex: kind = Stage::kHex; break;
            case FilterType::kAscii85: kind = Stage::kBase85; break;
            case FilterType::kRunLength: kind = Stage::kRunLength; break;
            case FilterType::kFlate: kind = Stage::kFlate; break;
            case FilterType::kLzw: kind = Stage::kLzw; break;
            default: return ZAMPDF_ERR_FORMAT;
            }
            // Filled only when predicted is true; the tests of values[0] below check predicted
            // first, so unset values are never read.
            int32_t values[4];
            const bool predicted = predictors == Predictors::kUndone && (kind == Stage::kFlate || kind == Stage::kLzw);
            if (predicted && PredictorValues(filter.parameters, values) != 0) return ZAMPDF_ERR_FORMAT;
            // Slots are counted, not filters: ASCII85 and a Flate with predictor 12 take 1 + 2 = 3
            // of the 4, and a further Flate with a predictor would need 5 and is refused.
            const size_t stagesHere = predicted && values[0] != 1 ? 2 : 1;
            if (m_count + stagesHere > kMaxStages) return ZAMPDF_ERR_FORMAT;

            int32_t result = 0;
            std::unique_ptr<Stage> undo;
            if (predicted) {
                std::unique_ptr<Predictor> predictor(new Predictor());
                // Runs for predictor 1 as well, so parameters the predictor refuses fail the stack
                // even where no undoing stage is added.
                result = predictor->init(values[0], values[1], values[2], values[3]);
                if (result != 0) return result;
                if (values[0] != 1) {
                    undo.reset(new Stage());
                    undo->kind = Stage::kPredictor;
                    undo->predictor = std::move(predictor);
                }
            }
            std::unique_ptr<Stage> stage(new Stage());
            stage->kind = kind;
            if (kind == Stage::kFlate) {
                stage->flate.reset(new FlateDecoder());
                result = stage->flate->start();
            } else if (kind == Stage::kLzw) {
                stage->lzw.reset(new LzwDecoder());
                result = stage->lzw->start();
            }
            if (result != 0) return result;
            // The decoder goes in before its predictor stage, so the latter pulls the decompressed
            // bytes. The raw pointer handed to startPull stays good because the stage lives on the
            // heap and only its owning pointer is moved.
            for (std::unique_ptr<Stage>* next : {&stage, &undo}) {
                if (!*next) continue;
                (*next)->pipeline = this;
                (*next)->index = m_count;
                // A stage after the first reads what the one before it writes.
                if (m_count > 0) m_inputs[m_count].startPull(pullStage, m_stages[m_count - 1].get());
                m_stages[m_count++] = std::move(*next);
            }
        }
    } catch (const std::bad_alloc&) {
        dropStages();
        return ZAMPDF_ERR_MEMORY;
    }
    return 0;
}

int32_t PdfStreamPipeline::read(uint8_t* output, int32_t capacity) {
    if (capacity <= 0) return 0;
    // With no decoder stacked, the caller gets the source's bytes directly.
    if (m_count == 0) return m_inputs[0].read(output, capacity);
    return decodeStage(m_count - 1, output, capacity);
}

int32_t PdfStreamPipeline::readFull(uint8_t* output, int32_t capacity, int32_t* produced) {
    int32_t written = 0, result = 0;
    while (written < capacity) {
        const int32_t count = read(output + written, capacity - written);
        // A count of 0 leaves result at 0, so a short *produced is how the caller learns that the
        // data ended early.
        if (count <= 0) {
            result = count;
            break;
        }
        written += count;
    }
    *produced = written;
    return result;
}

int32_t PdfStreamPipeline::readAll(std::string& out, size_t limit) {
    uint8_t piece[4096];
    try {
        for (;;) {
            const int32_t count = read(piece, sizeof piece);
            if (count < 0) return count;
            if (count == 0) return 0;
            // The size is compared first because limit - out.size() is unsigned and would wrap.
            // Bytes already in out count as well: with limit 10000 and 8192 held, a piece of 4096
            // exceeds the 1808 left and is not appended.
            if (out.size() > limit || static_cast<size_t>(count) > limit - out.size()) return ZAMPDF_ERR_FORMAT;
            out.append(reinterpret_cast<const char*>(piece), static_cast<size_t>(count));
        }
    } catch (const std::bad_alloc&) {
        return ZAMPDF_ERR_MEMORY;
    }
}

// Takes bytes from under the decoders, so it belongs after the decoding is done; what it reads is
// discarded.
int32_t PdfStreamPipeline::readRestOfSource() {
    uint8_t piece[4096];
    while (m_inputs[0].remaining() > 0) {
        const int32_t count = m_inputs[0].read(piece, sizeof piece);
        if (count < 0) return count;
        if (count == 0) break;
    }
    return 0;
}

int32_t PdfStreamPipeline::pending() const { return m_count ? m_stages[m_count - 1]->pending() : 0; }

// Looks at the last stage alone: an ASCII85 decoder with another stage behind it reports 0 here.
int32_t PdfStreamPipeline::failed() const {
    return m_count && m_stages[m_count - 1]->kind == Stage::kBase85 ? m_stages[m_count - 1]->base85.failed() : 0;
}
