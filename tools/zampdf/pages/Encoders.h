// The two encoders of the tool: CCITT Group 4 for bilevel rows (through libtiff's fax codec) and
// Flate (zlib) for the rest. Both take rows one at a time and hand their output to a sink in
// chunks, so memory stays bounded whatever the image size.
#pragma once

#include <cstdint>
#include <memory>

#include "Image.h"

namespace zampdf {

class FlateEncoder {
public:
    explicit FlateEncoder(ByteSink& sink, int level = 6);
    ~FlateEncoder();
    FlateEncoder(const FlateEncoder&) = delete;
    FlateEncoder& operator=(const FlateEncoder&) = delete;

    Status write(const uint8_t* data, size_t size);
    Status finish();

private:
    struct State;
    Status pump(int flush);
    ByteSink& m_sink;
    std::unique_ptr<State> m_state;
};

// Group 4 (T.6) of rows in the Bilevel layout (1 is white); the output is one strip ending in
// the end-of-facsimile-block code, read by /CCITTFaxDecode with /K -1 and BlackIs1 false.
class G4Encoder {
public:
    G4Encoder(ByteSink& sink, uint32_t width, uint32_t height);
    ~G4Encoder();
    G4Encoder(const G4Encoder&) = delete;
    G4Encoder& operator=(const G4Encoder&) = delete;

    Status writeRow(const uint8_t* row);
    Status finish();

private:
    class StripCapture;
    struct State;
    std::unique_ptr<State> m_state;
};

// Encodes every row of an opened source.
Status EncodeRows(RowSource& rows, PixelKind kind, uint32_t width, uint32_t height, ByteSink& sink);

}  // namespace zampdf
