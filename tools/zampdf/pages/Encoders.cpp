#include "Encoders.h"

#include <tiffio.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "tools/zampdf/inputs/TiffSupport.h"

namespace zampdf {

// ---- Flate ----------------------------------------------------------------------------------

struct FlateEncoder::State {
    z_stream stream{};
    bool initialised = false;
    std::vector<uint8_t> output = std::vector<uint8_t>(kChunkSize);
};

FlateEncoder::FlateEncoder(ByteSink& sink, int level) : sink_(sink), state_(new State) {
    state_->initialised = deflateInit(&state_->stream, level) == Z_OK;
}

FlateEncoder::~FlateEncoder() {
    if (state_->initialised) deflateEnd(&state_->stream);
}

Status FlateEncoder::Pump(int flush) {
    z_stream& stream = state_->stream;
    for (;;) {
        stream.next_out = state_->output.data();
        stream.avail_out = static_cast<uInt>(state_->output.size());
        int result = deflate(&stream, flush);
        if (result == Z_STREAM_ERROR) return Status::InputError("the Flate encoder failed");
        size_t produced = state_->output.size() - stream.avail_out;
        if (produced > 0) {
            Status status = sink_.Write(state_->output.data(), produced);
            if (!status.ok()) return status;
        }
        if (flush == Z_FINISH) {
            if (result == Z_STREAM_END) return Status::Ok();
        } else if (stream.avail_in == 0 && stream.avail_out != 0) {
            return Status::Ok();
        }
    }
}

Status FlateEncoder::Write(const uint8_t* data, size_t size) {
    if (!state_->initialised) return Status::InputError("the Flate encoder could not start");
    z_stream& stream = state_->stream;
    while (size > 0) {
        // zlib counts in 32 bits.
        size_t piece = size > (1u << 30) ? (1u << 30) : size;
        stream.next_in = const_cast<Bytef*>(data);
        stream.avail_in = static_cast<uInt>(piece);
        Status status = Pump(Z_NO_FLUSH);
        if (!status.ok()) return status;
        data += piece;
        size -= piece;
    }
    return Status::Ok();
}

Status FlateEncoder::Finish() {
    if (!state_->initialised) return Status::InputError("the Flate encoder could not start");
    state_->stream.next_in = nullptr;
    state_->stream.avail_in = 0;
    return Pump(Z_FINISH);
}

// ---- CCITT Group 4 --------------------------------------------------------------------------
//
// libtiff writes a one-strip Group 4 TIFF into callbacks. Everything written between the setup of
// the strip and the flush of its last bytes is the strip itself, appended in order; the header
// before it and the directory after it are dropped.

struct G4Encoder::State {
    ByteSink* sink = nullptr;
    TIFF* tiff = nullptr;
    uint64_t position = 0;
    uint64_t size = 0;
    bool capturing = false;
    Status status = Status::Ok();
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t row = 0;
    std::vector<uint8_t> line;

    static tmsize_t Read(thandle_t, void*, tmsize_t) { return 0; }
    static tmsize_t Write(thandle_t handle, void* data, tmsize_t count) {
        auto* self = static_cast<State*>(handle);
        if (count < 0) return -1;
        if (self->capturing) {
            if (self->position != self->size) {
                self->status = Status::InputError("the Group 4 encoder rewrote its strip");
                return -1;
            }
            if (self->status.ok()) self->status = self->sink->Write(static_cast<const uint8_t*>(data), count);
            if (!self->status.ok()) return -1;
        }
        self->position += static_cast<uint64_t>(count);
        if (self->position > self->size) self->size = self->position;
        return count;
    }
    static toff_t Seek(thandle_t handle, toff_t offset, int whence) {
        auto* self = static_cast<State*>(handle);
        if (whence == SEEK_SET)
            self->position = offset;
        else if (whence == SEEK_CUR)
            self->position += offset;
        else
            self->position = self->size + offset;
        return self->position;
    }
    static int Close(thandle_t) { return 0; }
    static toff_t Size(thandle_t handle) { return static_cast<State*>(handle)->size; }
    static int Map(thandle_t, void**, toff_t*) { return 0; }
    static void Unmap(thandle_t, void*, toff_t) {}
};

G4Encoder::G4Encoder(ByteSink& sink, uint32_t width, uint32_t height) : state_(new State) {
    State& s = *state_;
    s.sink = &sink;
    s.width = width;
    s.height = height;
    s.line.resize((static_cast<size_t>(width) + 7) / 8);
    InstallTiffHandlers();
    s.tiff = TIFFClientOpen("g4", "w", &s, State::Read, State::Write, State::Seek, State::Close, State::Size,
                            State::Map, State::Unmap);
    if (!s.tiff) {
        s.status = Status::InputError("the Group 4 encoder could not start: " + TakeTiffError());
        return;
    }
    bool ok = TIFFSetField(s.tiff, TIFFTAG_IMAGEWIDTH, width) && TIFFSetField(s.tiff, TIFFTAG_IMAGELENGTH, height) &&
              TIFFSetField(s.tiff, TIFFTAG_BITSPERSAMPLE, 1) && TIFFSetField(s.tiff, TIFFTAG_SAMPLESPERPIXEL, 1) &&
              TIFFSetField(s.tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4) &&
              TIFFSetField(s.tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE) &&
              TIFFSetField(s.tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) &&
              TIFFSetField(s.tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(s.tiff, TIFFTAG_ROWSPERSTRIP, height) && TIFFSetField(s.tiff, TIFFTAG_T6OPTIONS, 0) &&
              // The codec flushes its output whenever this buffer fills, so the strip never
              // waits in memory as a whole.
              TIFFWriteBufferSetup(s.tiff, nullptr, 64 * 1024);
    if (!ok) {
        s.status = Status::InputError("the Group 4 encoder could not start: " + TakeTiffError());
        return;
    }
    s.capturing = true;
}

G4Encoder::~G4Encoder() {
    if (state_->tiff) {
        state_->capturing = false;
        TIFFClose(state_->tiff);
    }
}

Status G4Encoder::WriteRow(const uint8_t* row) {
    State& s = *state_;
    if (!s.status.ok()) return s.status;
    if (s.row >= s.height) return Status::InputError("the Group 4 encoder got more rows than the image has");
    // The fax codec codes 1 bits as black.
    for (size_t i = 0; i < s.line.size(); ++i) s.line[i] = static_cast<uint8_t>(~row[i]);
    if (TIFFWriteScanline(s.tiff, s.line.data(), s.row, 0) != 1) {
        if (s.status.ok()) s.status = Status::InputError("the Group 4 encoder failed: " + TakeTiffError());
        return s.status;
    }
    ++s.row;
    return Status::Ok();
}

Status G4Encoder::Finish() {
    State& s = *state_;
    if (!s.status.ok()) return s.status;
    if (s.row != s.height) return Status::InputError("the Group 4 encoder got fewer rows than the image has");
    if (!TIFFFlushData(s.tiff) && s.status.ok())
        s.status = Status::InputError("the Group 4 encoder failed: " + TakeTiffError());
    s.capturing = false;
    return s.status;
}

// ---- Rows to an encoder ---------------------------------------------------------------------

Status EncodeRows(RowSource& rows, PixelKind kind, uint32_t width, uint32_t height, ByteSink& sink) {
    std::vector<uint8_t> row(RowBytes(kind, width));
    if (kind == PixelKind::Bilevel) {
        G4Encoder encoder(sink, width, height);
        for (uint32_t y = 0; y < height; ++y) {
            Status status = rows.ReadRow(row.data());
            if (!status.ok()) return status;
            status = encoder.WriteRow(row.data());
            if (!status.ok()) return status;
        }
        return encoder.Finish();
    }
    FlateEncoder encoder(sink);
    // Rows are gathered into chunks so that zlib is not called once per short row.
    std::vector<uint8_t> chunk;
    chunk.reserve(kChunkSize + row.size());
    for (uint32_t y = 0; y < height; ++y) {
        Status status = rows.ReadRow(row.data());
        if (!status.ok()) return status;
        chunk.insert(chunk.end(), row.begin(), row.end());
        if (chunk.size() >= kChunkSize) {
            status = encoder.Write(chunk.data(), chunk.size());
            if (!status.ok()) return status;
            chunk.clear();
        }
    }
    Status status = encoder.Write(chunk.data(), chunk.size());
    if (!status.ok()) return status;
    return encoder.Finish();
}

}  // namespace zampdf
