#include "reader/StreamData.h"

#include <memory>
#include <new>
#include <string>

#include "pdf/PdfObjects.h"
#include "filters/Predictor.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfFilterChain.h"
#include "support/Inflate.h"
#include "zampdf.h"

namespace {

constexpr size_t kPieceSize = 4096;

// The single filter and its parameters: 0 with flate set or not, or ZAMPDF_ERR_FORMAT.
int32_t FilterOf(const PdfStream& stream, bool& flate, const PdfDictionary*& parameters) {
    flate = false;
    parameters = nullptr;
    FilterChain chain;
    ReadFilterChain(stream, FilterNames::kFull, chain);
    if (chain.form == FilterChain::kAbsent || (chain.form == FilterChain::kArray && chain.count == 0)) return 0;
    if (chain.form == FilterChain::kOther || chain.count > 1) return ZAMPDF_ERR_FORMAT;
    const FilterStage& stage = chain.stages[0];
    if (stage.type != FilterType::kFlate || stage.parametersMalformed) return ZAMPDF_ERR_FORMAT;
    flate = true;
    parameters = stage.parameters;
    return 0;
}

// The bytes after inflation: through the predictor into the caller's sink.
class Sink {
public:
    Sink(Predictor& predictor, StreamDataSink sink, void* context)
        : m_predictor(predictor), m_sink(sink), m_context(context) {}

    int32_t take(const uint8_t* data, size_t length) {
        while (length > 0 || m_predictor.pending()) {
            uint8_t* output = m_piece;
            size_t room = sizeof m_piece;
            size_t before = length;
            int32_t result = m_predictor.decode(data, length, output, room);
            if (result) return result;
            size_t produced = sizeof m_piece - room;
            if (produced) {
                result = m_sink(m_context, m_piece, produced);
                if (result) return result;
            }
            // A partial row waits for more input.
            if (produced == 0 && length == before) break;
        }
        return 0;
    }

private:
    Predictor& m_predictor;
    StreamDataSink m_sink;
    void* m_context;
    uint8_t m_piece[kPieceSize];
};

struct Collected {
    std::string& out;
    size_t limit;
};

int32_t Collect(void* context, const uint8_t* data, size_t length) {
    auto* collected = static_cast<Collected*>(context);
    if (length > collected->limit - collected->out.size()) return ZAMPDF_ERR_FORMAT;
    collected->out.append(reinterpret_cast<const char*>(data), length);
    return 0;
}

int32_t Decode(PdfFile& file, const PdfStream& stream, int32_t length, StreamDecryptor* decryptor, bool flate,
               InflateStream& inflate, Sink& sink) {
    bool ended = false;
    // Stored bytes go through the inflate decoder (when the stream has it) into the sink.
    auto feed = [&](const uint8_t* data, size_t count) -> int32_t {
        if (!flate) return sink.take(data, count);
        if (ended) return 0;
        InflateSetInput(&inflate, data, static_cast<int32_t>(count));
        for (;;) {
            uint8_t inflated[kPieceSize];
            InflateSetOutput(&inflate, inflated, sizeof inflated);
            int32_t status = InflateRun(&inflate);
            // Every error of the decoder, a table it could not allocate included, is damaged data.
            if (status < 0) return ZAMPDF_ERR_FORMAT;
            int32_t result = sink.take(inflated, static_cast<size_t>(inflate.outputPosition - inflated));
            if (result) return result;
            if (status == kInflateStreamEnd) {
                ended = true;
                return 0;
            }
            if (status == kInflateInputExhausted) return 0;
        }
    };

    if (length < 0 || stream.getDataOffset() < 0) return ZAMPDF_ERR_FORMAT;
    if (file.seek(stream.getDataOffset(), 0) < 0) return ZAMPDF_ERR_FORMAT;
    uint8_t stored[kPieceSize];
    uint8_t plain[kPieceSize + 16];
    int32_t left = length;
    while (left > 0) {
        int32_t want = left < int32_t(kPieceSize) ? left : int32_t(kPieceSize);
        int32_t got = file.read(stored, want);
        if (got <= 0) return ZAMPDF_ERR_FORMAT;
        left -= got;
        const uint8_t* data = stored;
        size_t count = static_cast<size_t>(got);
        if (decryptor) {
            int32_t result = decryptor->update(stored, count, plain, count);
            if (result) return result;
            data = plain;
        }
        int32_t result = feed(data, count);
        if (result) return result;
    }
    if (decryptor) {
        size_t count = 0;
        int32_t result = decryptor->finish(plain, count);
        if (result) return result;
        result = feed(plain, count);
        if (result) return result;
    }
    return 0;
}

}  // namespace

int32_t ReadStreamData(PdfFile& file, const PdfStream& stream, int32_t length, StreamDecryptor* decryptor,
                       size_t limit, std::string& out) {
    out.clear();
    Collected collected{out, limit};
    int32_t result = ReadStreamData(file, stream, length, decryptor, Collect, &collected);
    if (result) out.clear();
    return result;
}

int32_t ReadStreamData(PdfFile& file, const PdfStream& stream, int32_t length, StreamDecryptor* decryptor,
                       StreamDataSink sink, void* context) {
    bool flate = false;
    const PdfDictionary* parameters = nullptr;
    int32_t result = FilterOf(stream, flate, parameters);
    if (result) return result;

    // The predictor belongs to the Flate filter's parameters; without them it copies.
    int32_t predictor = 1, colors = 1, bits = 8, columns = 1;
    if (parameters) {
        const char* keys[] = {"/Predictor", "/Colors", "/BitsPerComponent", "/Columns"};
        int32_t* values[] = {&predictor, &colors, &bits, &columns};
        for (int k = 0; k < 4; ++k) {
            if (parameters->find(keys[k]) && parameters->getInt(keys[k], *values[k]) != 0) return ZAMPDF_ERR_FORMAT;
        }
    }
    Predictor undo;
    result = undo.init(predictor, colors, bits, columns);
    if (result) return result;

    InflateStream inflate{};
    if (flate && InflateCreate(&inflate) != 0) return ZAMPDF_ERR_MEMORY;
    try {
        std::unique_ptr<Sink> into(new Sink(undo, sink, context));
        result = Decode(file, stream, length, decryptor, flate, inflate, *into);
    } catch (const std::bad_alloc&) {
        result = ZAMPDF_ERR_MEMORY;
    }
    if (flate) InflateFree(&inflate);
    return result;
}
