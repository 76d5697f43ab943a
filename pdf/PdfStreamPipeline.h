// The one reader of a stream's data: a source (length stored bytes of a file from an offset, the
// object's cipher the first stage, or bytes in memory) and the decoders of filters/ stacked over
// it for the stages of its chain that the caller asks for: none (the stored bytes), those before
// the image compression handed to the host, or all. Each decoder reads the output of the one
// before it window by window, so a chain of any length streams through fixed buffers.
//
//   PdfStreamPipeline pipeline;
//   pipeline.openFile(PdfFileReader(file), offset, length, cipher);
//   if (pipeline.stack(chain.stages, StagesBefore(chain, ChainStop::kEnd), Predictors::kUndone) == 0)
//       while ((n = pipeline.read(out, room)) > 0) ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "filters/Base85Decoder.h"
#include "filters/FilterInput.h"
#include "filters/HexDecoder.h"
#include "filters/RunLengthDecoder.h"
#include "pdf/PdfFilterChain.h"
#include "support/FileReader.h"
#include "support/ObjectCipher.h"

class FlateDecoder;
class LzwDecoder;
class PdfFile;
class Predictor;

// The document's file as the object parser reads it: a seek or read that fails, or a file that
// ends before count bytes, is ZAMPDF_ERR_FORMAT.
FileReader PdfFileReader(PdfFile& file);

// Where a chain stops.
enum class ChainStop : int32_t {
    kStored,             // before its first stage: the stored (decrypted) bytes
    kBeforeImageCodec,   // before the first stage the host decodes (CCITT, DCT, LZW, Flate) or none knows
    kEnd                 // after its last stage
};

// How many of chain's first stages run for stop.
size_t StagesBefore(const FilterChain& chain, ChainStop stop);

// Whether the predictor of a Flate or LZW stage's parameters (/Predictor, /Colors,
// /BitsPerComponent, /Columns) is undone after it, or its parameters are not read.
enum class Predictors : int32_t { kIgnored, kUndone };

class PdfStreamPipeline {
public:
    // Stages the pipeline stacks at most.
    static constexpr size_t kMaxStages = 4;

    PdfStreamPipeline();
    PdfStreamPipeline(const PdfStreamPipeline&) = delete;
    PdfStreamPipeline& operator=(const PdfStreamPipeline&) = delete;
    ~PdfStreamPipeline();

    // length stored bytes of file from offset on, decrypted by cipher (a copy is kept; for AES
    // offset is where the first byte after the vector is stored and length the plain text's).
    // The decoders stacked before are dropped.
    void openFile(const FileReader& file, int32_t offset, int32_t length, const ObjectCipher& cipher);
    // length bytes at bytes, which must stay until the pipeline is done. The decoders stacked
    // before are dropped.
    void openMemory(const uint8_t* bytes, int32_t length);

    // Stacks a decoder for each of the count stages over the source, in order, with fresh state.
    // 0; ZAMPDF_ERR_FORMAT for more than kMaxStages stages, a stage no decoder here knows (CCITT,
    // DCT and the unknown are the host's or nobody's) or, with predictors undone, parameters the
    // predictor refuses (or a predictor entry that is not a number); ZAMPDF_ERR_NO_LZW without
    // the LZW library; ZAMPDF_ERR_MEMORY when a decoder cannot set up.
    int32_t stack(const FilterStage* stages, size_t count, Predictors predictors);

    // At most capacity decoded bytes: the count written, 0 at the end of the data, or a negative
    // error of the source or of a decoder (bytes decoded before an error come first; the error
    // comes with the next call).
    int32_t read(uint8_t* output, int32_t capacity);
    // Decoded bytes into output until the data ends or capacity bytes are written, as many as
    // there are: 0 or the error of read; *produced the count written, also on an error.
    int32_t readFull(uint8_t* output, int32_t capacity, int32_t* produced);
    // Everything up to the end, appended to out: 0, ZAMPDF_ERR_FORMAT when it would pass limit
    // bytes, ZAMPDF_ERR_MEMORY, or the error of read.
    int32_t readAll(std::string& out, size_t limit);
    // Reads the source's stored bytes the decoders left unread (after an end marker), so that a
    // range the file does not hold whole is still an error. 0 or the error of the source.
    int32_t readRestOfSource();

    // Decoded bytes the last decoder holds that need no more input.
    int32_t pending() const;
    // The data error the ASCII85 decoder met (its bytes before it are delivered first), 0 while none.
    int32_t failed() const;
    // The source: its stored bytes not consumed yet (remaining()) and where it reads next (position()).
    const FilterInput& source() const { return m_inputs[0]; }

private:
    struct Stage;
    static int32_t pullStage(void* context, uint8_t* bytes, int32_t capacity);
    int32_t decodeStage(size_t index, uint8_t* output, int32_t capacity);
    void dropStages();

    ObjectCipher m_cipher;
    // m_inputs[0] is the source; stage k reads m_inputs[k] and stage k + 1 pulls from stage k.
    FilterInput m_inputs[kMaxStages];
    std::unique_ptr<Stage> m_stages[kMaxStages];
    size_t m_count = 0;
};
