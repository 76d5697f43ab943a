/*
 * Walks the markers of a JPEG with a state machine and decodes nothing. The state, the rest of the
 * segment being skipped and the position live in the object between calls, so a piece may end
 * anywhere, even inside a marker. One user feeds it a file read in chunks, the other the pieces of
 * a page as they are written; both rely on finish to tell a complete image from a cut one, and put
 * the name before and a hint after its message.
 */
#include "JpegCheck.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "VerifyAhead.h"

namespace zampdf {

// The failure is kept: a later feed or finish gives the same message again and looks at no more
// bytes.
Status JpegStructureCheck::fail(const std::string& what) {
    m_state = State::kFailed;
    m_error = what;
    return Status::inputError(m_error);
}

// Takes the byte after an 0xFF, both between segments and inside scan data, and picks the next
// state. The caller steps past the byte afterwards, so m_at still points at it in an error
// message: for FF D8 FF 00 the message names byte 3.
Status JpegStructureCheck::code(uint8_t code) {
    if (code == 0xFF) {
        m_state = State::kMarkerCode;  // a fill byte
        return Status::success();
    }
    if (code == 0xD9) {
        if (!m_scans) return fail("has no image data before its end-of-image marker");
        m_state = State::kDone;
        return Status::success();
    }
    if (code == 0xD8 || code == 0x00)
        return fail("has a damaged marker structure (byte " + std::to_string(m_at) + ")");
    if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {
        // Restart markers and TEM stand alone.
        m_state = m_scans ? State::kEntropy : State::kMarker;
        return Status::success();
    }
    // Kept until the length is read, when kLength1 decides from it whether scan data follows the
    // segment.
    m_code = code;
    m_state = State::kLength0;
    return Status::success();
}

Status JpegStructureCheck::feed(const uint8_t* data, size_t size) {
    const uint8_t* end = data + size;
    while (data < end) {
        switch (m_state) {
        case State::kFailed: return Status::inputError(m_error);
        case State::kDone: return Status::success();  // what follows EOI is not image
        case State::kStart0:
        case State::kStart1: {
            const uint8_t want = m_state == State::kStart0 ? 0xFF : 0xD8;
            if (*data != want) return fail("does not start with a JPEG start-of-image marker");
            m_state = m_state == State::kStart0 ? State::kStart1 : State::kMarker;
            break;
        }
        case State::kMarker:
            if (*data != 0xFF)
                return fail("has a damaged marker structure (byte " + std::to_string(m_at) + ")");
            m_state = State::kMarkerCode;
            break;
        case State::kMarkerCode: {
            Status status = code(*data);
            if (!status.ok()) return status;
            break;
        }
        case State::kLength0:
            m_length = static_cast<uint32_t>(*data) << 8;
            m_state = State::kLength1;
            break;
        case State::kLength1:
            m_length |= *data;
            // The length counts its own two bytes, so less than 2 cannot be right. Bytes 00 11
            // give 17, which leaves 15 to skip; exactly 2 is an empty segment and goes straight on
            // to what follows it.
            if (m_length < 2) return fail("has a damaged marker structure (byte " + std::to_string(m_at) + ")");
            m_length -= 2;
            m_inScan = m_code == 0xDA;
            if (m_inScan) m_scans = true;
            m_state = m_length > 0 ? State::kSegment : m_inScan ? State::kEntropy : State::kMarker;
            break;
        case State::kSegment: {
            const size_t skip = std::min<size_t>(m_length, static_cast<size_t>(end - data));
            m_length -= static_cast<uint32_t>(skip);
            data += skip;
            m_at += skip;
            if (m_length == 0) m_state = m_inScan ? State::kEntropy : State::kMarker;
            // data and m_at already stand on the next unread byte; the steps below the switch
            // would lose one.
            continue;
        }
        case State::kEntropy: {
            const void* mark = std::memchr(data, 0xFF, static_cast<size_t>(end - data));
            const uint8_t* stop = mark ? static_cast<const uint8_t*>(mark) : end;
            m_at += static_cast<uint64_t>(stop - data);
            data = stop;
            if (!mark) continue;
            // The 0xFF itself is passed below the switch, so its partner is judged even when it
            // comes first in the next piece.
            m_state = State::kEntropyMarker;
            break;
        }
        case State::kEntropyMarker:
            if (*data == 0x00) {
                m_state = State::kEntropy;  // a stuffed 0xFF data byte
            } else {
                Status status = code(*data);
                if (!status.ok()) return status;
            }
            break;
        }
        ++data;
        ++m_at;
    }
    return Status::success();
}

// Input that stops in any state short of EOI is an error, an empty one too, since it never leaves
// kStart0.
Status JpegStructureCheck::finish() const {
    if (m_state == State::kDone) return Status::success();
    if (m_state == State::kFailed) return Status::inputError(m_error);
    return Status::inputError("ends before its end-of-image marker: the file is truncated");
}

namespace {

const char kNoVerifyHint[] = " (--no-verify writes it as it stands)";

// JpegStructureCheck over the bytes of a page as they are written, with VerifyJpegFile's messages.
class JpegStreamCheck : public StreamCheck {
public:
    explicit JpegStreamCheck(std::string name) : m_name(std::move(name)) {}
    Status feed(const uint8_t* data, size_t size) override {
        return m_check.complete() ? Status::success() : named(m_check.feed(data, size));
    }
    Status finish() override { return named(m_check.finish()); }

private:
    Status named(const Status& status) const {
        return status.ok() ? status : Status::inputError(m_name + " " + status.message() + kNoVerifyHint);
    }
    std::string m_name;
    JpegStructureCheck m_check;
};

}  // namespace

std::unique_ptr<StreamCheck> MakeJpegStreamCheck(const std::string& name) {
    return std::make_unique<JpegStreamCheck>(name);
}

Status VerifyJpegFile(const std::string& path, const std::string& name) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return Status::inputError(name + ": cannot open: " + std::strerror(errno));
    // Filled before it is read: no need to clear it.
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[kChunkSize]);
    JpegStructureCheck check;
    Status status;
    // A check no longer wanted stops (its outcome is not told).
    while (status.ok() && !check.complete() && !CheckAbandoned()) {
        const size_t got = std::fread(buffer.get(), 1, kChunkSize, file);
        if (got == 0) break;
        status = check.feed(buffer.get(), got);
    }
    // Asked before fclose, as the stream is gone afterwards; a read of 0 bytes alone does not tell
    // the end of the file from an error.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return Status::inputError(name + ": cannot read: " + std::strerror(errno));
    if (status.ok()) status = check.finish();
    if (!status.ok()) return Status::inputError(name + " " + status.message() + kNoVerifyHint);
    return Status::success();
}

}  // namespace zampdf
