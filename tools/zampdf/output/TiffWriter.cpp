/*
 * Bridges libtiff to the caller's destination: libtiff calls the static procedures with the writer
 * as its handle, and they turn its writes and seeks into writes at a tracked offset. After open()
 * has set the tags, strip data is added raw or through the handle, and finish() writes the
 * directory and closes. The destination's first failure stays in m_destinationStatus, where it
 * stops further writes and takes precedence over libtiff's own message.
 */
#include "TiffWriter.h"

#include "tools/zampdf/inputs/TiffSupport.h"

namespace zampdf {

// libtiff's client procedures over the writer: it only writes and seeks, never reads or maps.
struct TiffWriter::Procedures {
    static tmsize_t read(thandle_t, void*, tmsize_t) { return 0; }
    static tmsize_t write(thandle_t handle, void* data, tmsize_t count) {
        auto* self = static_cast<TiffWriter*>(handle);
        // libtiff only learns of the -1, so the reason is kept in m_destinationStatus; once that
        // is set, nothing more reaches the destination.
        if (count < 0 || !self->m_destinationStatus.ok()) return -1;
        self->m_destinationStatus = self->m_destination.writeAt(self->m_position, static_cast<const uint8_t*>(data),
                                                                static_cast<size_t>(count));
        if (!self->m_destinationStatus.ok()) return -1;
        self->m_position += static_cast<uint64_t>(count);
        // A write inside the file leaves the size alone: 4 bytes at offset 4 of a 1000-byte file
        // give position 8 and size 1000.
        if (self->m_position > self->m_size) self->m_size = self->m_position;
        return count;
    }
    static toff_t seek(thandle_t handle, toff_t offset, int whence) {
        auto* self = static_cast<TiffWriter*>(handle);
        if (whence == SEEK_SET)
            self->m_position = offset;
        else if (whence == SEEK_CUR)
            self->m_position += offset;
        else
            self->m_position = self->m_size + offset;
        return self->m_position;
    }
    static int close(thandle_t) { return 0; }
    static toff_t size(thandle_t handle) { return static_cast<TiffWriter*>(handle)->m_size; }
    static int map(thandle_t, void**, toff_t*) { return 0; }
    static void unmap(thandle_t, void*, toff_t) {}
};

TiffWriter::~TiffWriter() {
    if (m_tiff) {
        // A file given up on: libtiff's close must not add a directory to it.
        m_destinationStatus = Status::inputError("abandoned");
        TIFFClose(m_tiff);
        // What libtiff said of the refused directory belongs to no later failure.
        TakeTiffError();
    }
}

Status TiffWriter::failure(const std::string& lead) const {
    if (!m_destinationStatus.ok()) return m_destinationStatus;
    return Status::inputError(lead + ": " + TakeTiffError());
}

Status TiffWriter::open(const TiffImage& image, const std::string& name) {
    m_name = name;
    InstallTiffHandlers();
    m_tiff = TIFFClientOpen("zampdf", image.bigEndian ? "wb" : "wl", this, Procedures::read, Procedures::write, Procedures::seek,
                            Procedures::close, Procedures::size, Procedures::map, Procedures::unmap);
    if (!m_tiff) return failure(m_name);
    // The chain stops at the first tag libtiff refuses, so the message that failure() takes is
    // about that tag.
    bool ok = TIFFSetField(m_tiff, TIFFTAG_IMAGEWIDTH, image.width) &&
              TIFFSetField(m_tiff, TIFFTAG_IMAGELENGTH, image.height) &&
              TIFFSetField(m_tiff, TIFFTAG_BITSPERSAMPLE, image.bitsPerSample) &&
              TIFFSetField(m_tiff, TIFFTAG_SAMPLESPERPIXEL, image.samplesPerPixel) &&
              TIFFSetField(m_tiff, TIFFTAG_COMPRESSION, image.compression) &&
              TIFFSetField(m_tiff, TIFFTAG_PHOTOMETRIC, image.photometric) &&
              TIFFSetField(m_tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(m_tiff, TIFFTAG_ROWSPERSTRIP, image.rowsPerStrip ? image.rowsPerStrip : image.height);
    if (ok && image.orientation != 0) ok = TIFFSetField(m_tiff, TIFFTAG_ORIENTATION, image.orientation);
    // A vertical resolution without a horizontal one is ignored; 300 with a yResolution of 0 is
    // written as 300 by 300.
    if (ok && image.resolution != 0) {
        ok = TIFFSetField(m_tiff, TIFFTAG_XRESOLUTION, static_cast<float>(image.resolution)) &&
             TIFFSetField(m_tiff, TIFFTAG_YRESOLUTION,
                          static_cast<float>(image.yResolution ? image.yResolution : image.resolution)) &&
             TIFFSetField(m_tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    if (ok && image.inkSet != 0) ok = TIFFSetField(m_tiff, TIFFTAG_INKSET, image.inkSet);
    // T4Options, like Predictor below, belongs to a codec: libtiff accepts it only after the
    // Compression tag above has selected that codec.
    if (ok && image.t4Options != 0) ok = TIFFSetField(m_tiff, TIFFTAG_GROUP3OPTIONS, image.t4Options);
    if (ok && image.ycbcrSubsampling[0] != 0)
        ok = TIFFSetField(m_tiff, TIFFTAG_YCBCRSUBSAMPLING, image.ycbcrSubsampling[0], image.ycbcrSubsampling[1]);
    if (ok && image.predictor != PREDICTOR_NONE) ok = TIFFSetField(m_tiff, TIFFTAG_PREDICTOR, image.predictor);
    if (ok && !image.colorMap.empty()) {
        // With 8 bits a plane has 256 entries, so the map must hold 768 values, its planes
        // starting at 0, 256 and 512; libtiff is given bare pointers and would read past the end
        // of a shorter map.
        const size_t entries = size_t(1) << image.bitsPerSample;
        if (image.colorMap.size() != 3 * entries) return Status::inputError(name + ": a colour map of " +
                                                                            std::to_string(image.colorMap.size()) +
                                                                            " values, not three planes of " +
                                                                            std::to_string(entries));
        // libtiff copies the planes.
        auto* planes = const_cast<uint16_t*>(image.colorMap.data());
        ok = TIFFSetField(m_tiff, TIFFTAG_COLORMAP, planes, planes + entries, planes + 2 * entries);
    }
    return ok ? Status::success() : failure(m_name);
}

Status TiffWriter::appendStrip(const uint8_t* data, size_t size) {
    // Calls with the same strip number extend that strip: pieces of 1000 and 500 bytes make one of
    // 1500.
    if (TIFFWriteRawStrip(m_tiff, m_strip, const_cast<uint8_t*>(data), static_cast<tmsize_t>(size)) < 0)
        return failure(m_name);
    return Status::success();
}

Status TiffWriter::finish() {
    const bool ok = TIFFWriteDirectory(m_tiff) != 0;
    // The handle leaves the member so that the destructor does not close it a second time. The
    // status is settled before TIFFClose, while libtiff's last error is still the one from writing
    // the directory.
    TIFF* tiff = m_tiff;
    m_tiff = nullptr;
    Status status = ok ? m_destinationStatus : failure(m_name);
    TIFFClose(tiff);
    return status;
}

}  // namespace zampdf
