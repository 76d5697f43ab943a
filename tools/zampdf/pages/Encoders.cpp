/*
 * Turns rows of pixels into compressed data, handed to a ByteSink as it is produced. EncodeRows
 * picks the coder by pixel kind: bilevel rows go one by one to G4Encoder, other kinds in chunks to
 * FlateEncoder. Group 4 data comes from a TiffWriter whose destination passes on just the strip,
 * Flate data from zlib's deflate. Both coders need finish() after the last row to push out what
 * they still hold, and a failure midway leaves the sink with what it was already given.
 */
#include "Encoders.h"

#include <tiffio.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "tools/zampdf/output/TiffWriter.h"

namespace zampdf {

// ---- Flate ----------------------------------------------------------------------------------

struct FlateEncoder::State {
    z_stream stream{};
    bool initialised = false;
    std::vector<uint8_t> output = std::vector<uint8_t>(kChunkSize);
};

FlateEncoder::FlateEncoder(ByteSink& sink, int level) : m_sink(sink), m_state(new State) {
    m_state->initialised = deflateInit(&m_state->stream, level) == Z_OK;
}

FlateEncoder::~FlateEncoder() {
    if (m_state->initialised) deflateEnd(&m_state->stream);
}

// Runs deflate until the input is used up or, with Z_FINISH, until the stream has ended. Each
// round offers the whole output buffer again and passes on the part that was filled.
Status FlateEncoder::pump(int flush) {
    z_stream& stream = m_state->stream;
    for (;;) {
        stream.next_out = m_state->output.data();
        stream.avail_out = static_cast<uInt>(m_state->output.size());
        int result = deflate(&stream, flush);
        // Z_BUF_ERROR is let through, as it only means that no progress was possible: that happens
        // when the round before took the last input and filled the buffer exactly.
        if (result == Z_STREAM_ERROR) return Status::inputError("the Flate encoder failed");
        size_t produced = m_state->output.size() - stream.avail_out;
        if (produced > 0) {
            Status status = m_sink.write(m_state->output.data(), produced);
            if (!status.ok()) return status;
        }
        // A full buffer may mean that deflate holds more output even with no input left, so
        // without Z_FINISH the loop ends only once room remains.
        if (flush == Z_FINISH) {
            if (result == Z_STREAM_END) return Status::success();
        } else if (stream.avail_in == 0 && stream.avail_out != 0) {
            return Status::success();
        }
    }
}

Status FlateEncoder::write(const uint8_t* data, size_t size) {
    if (!m_state->initialised) return Status::inputError("the Flate encoder could not start");
    z_stream& stream = m_state->stream;
    // 2.5 GiB goes in as two pieces of 1 GiB and one of half a GiB; pump() returns success only
    // when a piece is used up, so next_in can then move on.
    while (size > 0) {
        // zlib counts in 32 bits.
        size_t piece = size > (1u << 30) ? (1u << 30) : size;
        stream.next_in = const_cast<Bytef*>(data);
        stream.avail_in = static_cast<uInt>(piece);
        Status status = pump(Z_NO_FLUSH);
        if (!status.ok()) return status;
        data += piece;
        size -= piece;
    }
    return Status::success();
}

Status FlateEncoder::finish() {
    if (!m_state->initialised) return Status::inputError("the Flate encoder could not start");
    // The last write() left next_in pointing into its caller's buffer, which need not exist any
    // more.
    m_state->stream.next_in = nullptr;
    m_state->stream.avail_in = 0;
    return pump(Z_FINISH);
}

// ---- CCITT Group 4 --------------------------------------------------------------------------
//
// libtiff codes a one-strip Group 4 TIFF. Everything it writes between the setup of the strip
// and the flush of its last bytes is the strip itself, appended in order; the header before it
// and the directory after it are dropped.

class G4Encoder::StripCapture : public TiffDestination {
public:
    explicit StripCapture(ByteSink& sink) : m_sink(sink) {}
    Status writeAt(uint64_t offset, const uint8_t* data, size_t size) override {
        if (capturing) {
            // The sink can only append, so each piece must start where the last one ended. The
            // size is counted before capturing too: after an 8-byte header a first piece of 65536
            // bytes must come at offset 8, and the next at 65544.
            if (offset != m_size) return Status::inputError("the Group 4 encoder rewrote its strip");
            Status status = m_sink.write(data, size);
            if (!status.ok()) return status;
        }
        if (offset + size > m_size) m_size = offset + size;
        return Status::success();
    }
    bool capturing = false;

private:
    ByteSink& m_sink;
    uint64_t m_size = 0;
};

struct G4Encoder::State {
    explicit State(ByteSink& sink) : capture(sink), writer(capture) {}
    // Declared before the writer, which keeps a reference to it: members are destroyed in reverse
    // order, so the capture outlives the writer's closing of libtiff.
    StripCapture capture;
    TiffWriter writer;
    Status status = Status::success();
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t row = 0;
    std::vector<uint8_t> line;
};

G4Encoder::G4Encoder(ByteSink& sink, uint32_t width, uint32_t height) : m_state(new State(sink)) {
    State& s = *m_state;
    s.width = width;
    s.height = height;
    // One bit per pixel, rounded up to whole bytes: a width of 10 takes 2.
    s.line.resize((static_cast<size_t>(width) + 7) / 8);
    TiffImage image;
    image.width = width;
    image.height = height;
    image.compression = COMPRESSION_CCITTFAX4;
    image.photometric = PHOTOMETRIC_MINISWHITE;
    const char* const kCannotStart = "the Group 4 encoder could not start";
    s.status = s.writer.open(image, kCannotStart);
    if (!s.status.ok()) return;
    TIFF* tiff = s.writer.tiff();
    const bool ok = TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) && TIFFSetField(tiff, TIFFTAG_T6OPTIONS, 0) &&
                    // The codec flushes its output whenever this buffer fills, so the strip never
                    // waits in memory as a whole.
                    TIFFWriteBufferSetup(tiff, nullptr, 64 * 1024);
    if (!ok) {
        s.status = s.writer.failure(kCannotStart);
        return;
    }
    // open() has written the header by now; capturing any earlier would put it in front of the
    // strip's data.
    s.capture.capturing = true;
}

// The writer closes libtiff after this body has run, and nothing written then belongs to the
// strip.
G4Encoder::~G4Encoder() { m_state->capture.capturing = false; }

Status G4Encoder::writeRow(const uint8_t* row) {
    State& s = *m_state;
    // The first libtiff failure is kept in the state, so later calls return it without touching
    // the codec again.
    if (!s.status.ok()) return s.status;
    if (s.row >= s.height) return Status::inputError("the Group 4 encoder got more rows than the image has");
    // The fax codec codes 1 bits as black.
    for (size_t i = 0; i < s.line.size(); ++i) s.line[i] = static_cast<uint8_t>(~row[i]);
    if (TIFFWriteScanline(s.writer.tiff(), s.line.data(), s.row, 0) != 1) {
        s.status = s.writer.failure("the Group 4 encoder failed");
        return s.status;
    }
    ++s.row;
    return Status::success();
}

Status G4Encoder::finish() {
    State& s = *m_state;
    if (!s.status.ok()) return s.status;
    if (s.row != s.height) return Status::inputError("the Group 4 encoder got fewer rows than the image has");
    // This ends the codec's data and writes out its buffer, so capturing must still be on. The
    // writer's own finish() is not called, since no directory is wanted.
    if (!TIFFFlushData(s.writer.tiff())) s.status = s.writer.failure("the Group 4 encoder failed");
    s.capture.capturing = false;
    return s.status;
}

// ---- Rows to an encoder ---------------------------------------------------------------------

Status EncodeRows(RowSource& rows, PixelKind kind, uint32_t width, uint32_t height, ByteSink& sink) {
    std::vector<uint8_t> row(RowBytes(kind, width));
    if (kind == PixelKind::kBilevel) {
        G4Encoder encoder(sink, width, height);
        for (uint32_t y = 0; y < height; ++y) {
            Status status = rows.readRow(row.data());
            if (!status.ok()) return status;
            status = encoder.writeRow(row.data());
            if (!status.ok()) return status;
        }
        return encoder.finish();
    }
    FlateEncoder encoder(sink);
    // Rows are gathered into chunks so that zlib is not called once per short row.
    std::vector<uint8_t> chunk;
    // A chunk is below kChunkSize before a row is added, so this capacity holds the largest one
    // and the vector never reallocates.
    chunk.reserve(kChunkSize + row.size());
    for (uint32_t y = 0; y < height; ++y) {
        Status status = rows.readRow(row.data());
        if (!status.ok()) return status;
        chunk.insert(chunk.end(), row.begin(), row.end());
        if (chunk.size() >= kChunkSize) {
            status = encoder.write(chunk.data(), chunk.size());
            if (!status.ok()) return status;
            chunk.clear();
        }
    }
    // The rest may be empty, when the last row completed a chunk or there are no rows; write()
    // then has nothing to do and finish() still ends the stream.
    Status status = encoder.write(chunk.data(), chunk.size());
    if (!status.ok()) return status;
    return encoder.finish();
}

}  // namespace zampdf
