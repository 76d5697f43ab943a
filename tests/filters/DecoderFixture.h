// The text and RunLength decoders over a file read through a host I/O table, and their memory
// forms, for the tests of each decoder.
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "filters/Base85Decoder.h"
#include "filters/FilterInput.h"
#include "filters/HexDecoder.h"
#include "filters/RunLengthDecoder.h"
#include "support/FileReader.h"
#include "support/ObjectCipher.h"
#include "support/TrackedFile.h"
#include "testkit/MemoryIO.h"
#include "zampdf.h"

namespace decodertest {

using Bytes = std::vector<uint8_t>;

inline Bytes B(const std::string& text) { return Bytes(text.begin(), text.end()); }

enum class Kind { kHex, kBase85, kRunLength };

inline int32_t DecodeMemory(Kind kind, const Bytes& in, Bytes* out, size_t capacity = 0) {
    if (!capacity) capacity = in.size() * 64 + 256;
    out->assign(capacity, 0);
    int32_t produced = -1, result = 0;
    const int32_t length = static_cast<int32_t>(in.size()), room = static_cast<int32_t>(capacity);
    switch (kind) {
    case Kind::kHex:
        result = HexDecode(in.data(), length, out->data(), room, &produced);
        break;
    case Kind::kBase85:
        result = Base85Decode(in.data(), length, out->data(), room, &produced);
        break;
    case Kind::kRunLength:
        result = RunLengthDecode(in.data(), length, out->data(), room, &produced);
        break;
    }
    out->resize(static_cast<size_t>(produced));
    return result;
}

// The encoded bytes lie in a file at an offset, with other bytes around them that must never be
// read as data.
class StreamFixture : public ::testing::Test {
protected:
    void SetUp() override { testio::Reset(); }

    // length < 0: the encoded bytes' own length.
    void open(const Bytes& encoded, int32_t length = -1) {
        std::string body = "junk before";
        m_offset = static_cast<int32_t>(body.size());
        body.append(encoded.begin(), encoded.end());
        body += "junk after 0123456789";
        testio::SetContents("image.bin", body);
        m_document = TrackedFile{};
        m_document.ioTable = testio::Table();
        m_document.ioHandle = m_document.ioTable.Open("image.bin", 0, 0, nullptr, 0);
        m_document.position = -1;
        m_input.startFile(TrackedFileReader(&m_document), m_offset,
                         length < 0 ? static_cast<int32_t>(encoded.size()) : length, m_cipher);
        m_hex = HexDecoder{};
        m_base85 = Base85Decoder{};
        m_runLength = RunLengthDecoder{};
    }

    int32_t call(Kind kind, uint8_t* out, int32_t capacity) {
        switch (kind) {
        case Kind::kHex:
            return m_hex.decode(m_input, out, capacity);
        case Kind::kBase85:
            return m_base85.decode(m_input, out, capacity);
        case Kind::kRunLength:
            return m_runLength.decode(m_input, out, capacity);
        }
        return -1;
    }

    int32_t pending() const { return m_hex.pending() + m_base85.pending() + m_runLength.pending(); }

    // Calls with the capacities the generator gives until the data and the decoder's waiting
    // bytes are done; *error is the first negative result.
    Bytes stream(Kind kind, const Bytes& encoded, std::mt19937* sizes, int maxPiece, int32_t* error) {
        open(encoded);
        Bytes out;
        *error = 0;
        std::vector<uint8_t> piece(static_cast<size_t>(maxPiece));
        for (int guard = 0; guard < 10000000; ++guard) {
            if (m_input.remaining() <= 0 && pending() == 0) break;
            int32_t capacity = 1 + static_cast<int32_t>((*sizes)() % static_cast<uint32_t>(maxPiece));
            int32_t got = call(kind, piece.data(), capacity);
            if (got < 0) {
                *error = got;
                break;
            }
            EXPECT_LE(got, capacity);
            out.insert(out.end(), piece.begin(), piece.begin() + got);
        }
        if (*error == 0) *error = m_base85.failed();
        return out;
    }

    TrackedFile m_document{};
    FilterInput m_input{};
    HexDecoder m_hex{};
    Base85Decoder m_base85{};
    RunLengthDecoder m_runLength{};
    ObjectCipher* m_cipher = nullptr;
    int32_t m_offset = 0;
};

}  // namespace decodertest
