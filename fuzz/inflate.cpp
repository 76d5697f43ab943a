// The inflate decoder on any bytes, with zlib as the oracle both ways: wherever zlib decodes the
// stream completely (with its checksum, or its deflate blocks alone behind a header we accept),
// one call of ours gives 3 and the same bytes; wherever zlib refuses the deflate blocks, ours
// does not give 3, but for the refusals both decoders document (kDocumentedDifferences). The same
// stream fed in small pieces of input and output, resuming after every 1 and 2, gives the same
// bytes again (for half the inputs through the fast loop built for every processor).
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/Inflate.h"

namespace {

const size_t kOutputLimit = size_t{1} << 22;
const size_t kPiecesLimit = size_t{1} << 18;

void Require(bool condition) {
    if (!condition) std::abort();
}

// zlib's refusals of what ours decodes, as each decoder documents it: zlib refuses an incomplete
// Huffman code and more than 286 literal/length or 30 distance codes when it builds the code, and
// a distance before the first byte produced; ours builds such a code with its unused prefixes
// invalid and refuses an undefined symbol when it meets one, and reads a distance before the
// first byte from the window's initial zeros.
const char* const kDocumentedDifferences[] = {"invalid code lengths set", "invalid literal/lengths set",
                                              "invalid distances set", "too many length or distance symbols",
                                              "invalid distance too far back"};

bool DocumentedDifference(const char* message) {
    for (const char* known : kDocumentedDifferences)
        if (message && std::strcmp(message, known) == 0) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (size_t{1} << 20)) return 0;
    static std::vector<uint8_t> zlibOut(kOutputLimit), ours(kOutputLimit + 1);

    z_stream z{};
    if (inflateInit(&z) != Z_OK) return 0;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = zlibOut.data();
    z.avail_out = static_cast<uInt>(zlibOut.size());
    bool complete = inflate(&z, Z_FINISH) == Z_STREAM_END;
    size_t zlibSize = z.total_out;
    inflateEnd(&z);

    // Mutated streams rarely keep a good checksum, which we never read: zlib also decodes the
    // deflate blocks alone behind any header that we accept, and its refusal of them is the one
    // ours must share.
    bool refused = false;
    if (size >= 2 && (data[0] * 256 + data[1]) % 31 == 0 && (data[0] & 15) == 8 && !(data[1] & 0x20)) {
        z_stream raw{};
        if (inflateInit2(&raw, -15) != Z_OK) return 0;
        raw.next_in = const_cast<Bytef*>(data + 2);
        raw.avail_in = static_cast<uInt>(size - 2);
        raw.next_out = zlibOut.data();
        raw.avail_out = static_cast<uInt>(zlibOut.size());
        const int rawResult = inflate(&raw, Z_FINISH);
        refused = rawResult == Z_DATA_ERROR && !DocumentedDifference(raw.msg);
        if (!complete) {
            complete = rawResult == Z_STREAM_END;
            zlibSize = raw.total_out;
        }
        inflateEnd(&raw);
    }

    // One call, as the stream filters make it.
    InflateStream stream{};
    Require(InflateCreate(&stream) == 0);
    InflateSetOutput(&stream, ours.data(), static_cast<int32_t>(ours.size()));
    InflateSetInput(&stream, data, static_cast<int32_t>(size));
    int32_t result = InflateRun(&stream);
    size_t produced = static_cast<size_t>(stream.outputPosition - stream.outputStart);
    InflateFree(&stream);
    Require(result == kInflateFailed || (result >= kInflateInputExhausted && result <= kInflateStreamEnd));
    Require(produced <= ours.size());
    if (refused) Require(result != kInflateStreamEnd);
    if (complete) {
        Require(result == 3);
        Require(produced == zlibSize);
        Require(produced == 0 || std::memcmp(ours.data(), zlibOut.data(), produced) == 0);
    }

    // In pieces: sizes taken from the input itself.
    size_t inputStep = size == 0 ? 1 : 1 + data[0] % 61;
    size_t outputStep = size == 0 ? 1 : 1 + (data[size - 1] * 131u) % 1500;
    std::vector<uint8_t> pieces, buffer(outputStep);
    Require(InflateCreate(&stream) == 0);
    // Half the inputs decode their pieces with the fast loop built for every processor, to be
    // compared with the one call's build.
    stream.state->portableFastLoop = size % 2;
    size_t offset = std::min(inputStep, size);
    InflateSetInput(&stream, data, static_cast<int32_t>(offset));
    InflateSetOutput(&stream, buffer.data(), static_cast<int32_t>(buffer.size()));
    int32_t piecesResult = 0;
    for (;;) {
        piecesResult = InflateRun(&stream);
        pieces.insert(pieces.end(), stream.outputStart, stream.outputPosition);
        InflateSetOutput(&stream, buffer.data(), static_cast<int32_t>(buffer.size()));
        if (piecesResult == 2 && pieces.size() < kPiecesLimit) continue;
        if (piecesResult == 1 && offset < size) {
            size_t n = std::min(inputStep, size - offset);
            InflateSetInput(&stream, data + offset, static_cast<int32_t>(n));
            offset += n;
            continue;
        }
        break;
    }
    InflateFree(&stream);
    if (result == 3 || result == 1) {
        size_t compared = std::min(pieces.size(), produced);
        Require(compared == 0 || std::memcmp(pieces.data(), ours.data(), compared) == 0);
        if (pieces.size() < kPiecesLimit) {
            Require(piecesResult == result);
            Require(pieces.size() == produced);
        }
    }
    return 0;
}
