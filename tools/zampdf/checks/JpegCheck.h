// The check of a JPEG file carried into the PDF as it stands: its marker structure, walked without
// decoding, over the whole file before the writing or over the page's bytes as they are written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "tools/zampdf/pages/Image.h"

namespace zampdf {

// The marker structure of a whole JPEG file, fed in pieces of any size: SOI, the segments, the
// entropy-coded data of every scan (with its stuffed bytes and restart markers) and EOI. Nothing
// is decoded: this proves that the file is not cut short and that its markers are where they
// belong, which is what a viewer's DCT decoder needs to get through the page.
class JpegStructureCheck {
public:
    // An input error naming what is wrong, as soon as it shows.
    Status feed(const uint8_t* data, size_t size);
    // After the last piece: an error unless EOI was reached.
    Status finish() const;
    bool complete() const { return m_state == State::kDone; }

private:
    enum class State { kStart0, kStart1, kMarker, kMarkerCode, kLength0, kLength1, kSegment, kEntropy, kEntropyMarker, kDone, kFailed };
    Status fail(const std::string& what);
    Status code(uint8_t code);

    State m_state = State::kStart0;
    uint8_t m_code = 0;
    uint32_t m_length = 0;
    bool m_scans = false;      // a scan has begun
    bool m_inScan = false;     // the segment being skipped is a scan header
    uint64_t m_at = 0;         // bytes fed so far
    std::string m_error;
};

// The whole file through JpegStructureCheck; errors start with name.
Status VerifyJpegFile(const std::string& path, const std::string& name);

// The same check over a page's bytes as they are written, with VerifyJpegFile's messages.
std::unique_ptr<StreamCheck> MakeJpegStreamCheck(const std::string& name);

}  // namespace zampdf
