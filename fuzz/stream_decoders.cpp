// Fuzzes the decoders of encoded data: the streaming forms of ASCIIHex, ASCII85 and RunLength
// read from a file in pieces of changing sizes must give the bytes of their memory forms, and
// LZW must stay inside its buffers whatever the data and the capacity. AES-CBC decryption fed in
// pieces must give the plain text and the result of decrypting the data at once, and the
// predictor decoder (TIFF and PNG rows) fed and emptied in pieces the bytes and the result of one
// call. The first byte chooses the decoder, the next four seed the piece sizes (and for AES the
// key's length, for the predictor its parameters).
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fuzz/ByteFile.h"
#include "filters/Predictor.h"
#include "platform/Module.h"
#include "filters/LzwDecoder.h"
#include "filters/Base85Decoder.h"
#include "filters/FilterInput.h"
#include "filters/HexDecoder.h"
#include "filters/RunLengthDecoder.h"
#include "support/TrackedFile.h"
#include "support/AesDecryptor.h"
#include "support/FileReader.h"
#include "zampdf.h"

namespace {

void PointAtLzwLibrary() {
    static bool done = false;
    if (done) return;
    done = true;
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return;
    std::string exe(path, static_cast<size_t>(length));
    std::string folder = exe.substr(0, exe.rfind('/'));
    static std::string library = folder + "/../lib/libzamlzwn.so";
    platform::ModuleOverride("zamlzwn", library.c_str());
}

// The key of the AES seeds (fuzz/seeds/stream_decoders.sh encrypts with it): 16 or 32 of these
// bytes.
const uint8_t kAesKey[32] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a,
                             0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15,
                             0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f};

void FuzzAes(const std::vector<uint8_t>& data, uint32_t seed) {
    const size_t keyLength = seed % 2 ? 32 : 16;
    std::string whole;
    const int32_t wholeResult = AesDecryptor::decrypt(kAesKey, keyLength, data.data(), data.size(), whole);
    AesDecryptor decryptor;
    if (decryptor.init(kAesKey, keyLength) != 0) __builtin_trap();
    std::mt19937 sizes(seed);
    const uint32_t largest = 1 + (seed >> 1) % 100;
    std::string got;
    int32_t result = 0;
    for (size_t at = 0; at < data.size() && result == 0;) {
        const size_t piece = std::min<size_t>(1 + sizes() % largest, data.size() - at);
        // Exactly the room update is promised, so that a write past it is caught.
        std::vector<uint8_t> out(piece + AesDecryptor::kBlockSize);
        size_t written = 0;
        result = decryptor.update(data.data() + at, piece, out.data(), written);
        if (written > out.size()) __builtin_trap();
        got.append(reinterpret_cast<const char*>(out.data()), written);
        at += piece;
    }
    if (result == 0) {
        std::vector<uint8_t> out(AesDecryptor::kBlockSize);
        size_t written = 0;
        result = decryptor.finish(out.data(), written);
        if (written > out.size()) __builtin_trap();
        got.append(reinterpret_cast<const char*>(out.data()), written);
    }
    if (result != wholeResult || (result == 0 && got != whole)) __builtin_trap();
    // The plain text is shorter than the blocks after the vector: padding is at least a byte.
    if (result == 0 && !got.empty() && got.size() + AesDecryptor::kBlockSize >= data.size()) __builtin_trap();
}

void FuzzPredictor(const std::vector<uint8_t>& data, uint32_t seed) {
    static const int32_t kPredictors[] = {1, 2, 10, 11, 12, 13, 14, 15};
    static const int32_t kBits[] = {1, 2, 4, 8, 16};
    const int32_t predictor = kPredictors[seed % 8];
    const int32_t colors = 1 + static_cast<int32_t>((seed >> 3) % 4);
    const int32_t bits = kBits[(seed >> 5) % 5];
    const int32_t columns = 1 + static_cast<int32_t>((seed >> 8) % 64);
    Predictor one, pieces;
    if (one.init(predictor, colors, bits, columns) != 0 || pieces.init(predictor, colors, bits, columns) != 0) {
        __builtin_trap();
    }
    // At once: the output is never longer than the input and one row.
    std::vector<uint8_t> whole(data.size() + one.rowLength());
    const uint8_t* input = data.data();
    size_t inputLeft = data.size();
    uint8_t* output = whole.data();
    size_t outputLeft = whole.size();
    const int32_t wholeResult = one.decode(input, inputLeft, output, outputLeft);
    if (wholeResult == 0 && inputLeft != 0) __builtin_trap();
    whole.resize(whole.size() - outputLeft);

    std::mt19937 sizes(seed);
    std::vector<uint8_t> got;
    input = data.data();
    inputLeft = data.size();
    int32_t result = 0;
    for (int guard = 0; result == 0 && guard < 1000000; ++guard) {
        size_t feed = std::min<size_t>(sizes() % 40, inputLeft);
        size_t room = sizes() % 40;
        // Exactly the room given, so that a write past it is caught.
        std::vector<uint8_t> out(room);
        uint8_t* at = out.data();
        const size_t fed = feed;
        result = pieces.decode(input, feed, at, room);
        inputLeft -= fed - feed;
        got.insert(got.end(), out.data(), at);
        // Done when the input is used up and an empty call with room gives nothing more.
        if (inputLeft == 0 && at == out.data() && out.size() > 0) break;
    }
    if (result != wholeResult || got != whole) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    const int kind = data[0] % 6;
    uint32_t seed;
    std::memcpy(&seed, data + 1, 4);
    data += 5;
    size -= 5;
    std::vector<uint8_t> encoded(data, data + size);
    const int32_t length = static_cast<int32_t>(size);

    if (kind == 4) {
        FuzzAes(encoded, seed);
        return 0;
    }
    if (kind == 5) {
        FuzzPredictor(encoded, seed);
        return 0;
    }
    if (kind == 3) {
        PointAtLzwLibrary();
        // An output buffer of exactly the capacity, so that a write past it is caught.
        size_t capacity = seed % (4 * size + 64);
        std::vector<uint8_t> out(capacity);
        int32_t produced = -1;
        int32_t result = LzwDecode(encoded.data(), length, out.data(), static_cast<int32_t>(capacity), &produced);
        if (result == 0 && (produced < 0 || static_cast<size_t>(produced) > capacity)) __builtin_trap();
        return 0;
    }

    std::vector<uint8_t> expected(size * 64 + 256);
    int32_t produced = 0, memoryResult = 0;
    const int32_t room = static_cast<int32_t>(expected.size());
    if (kind == 0) memoryResult = HexDecode(encoded.data(), length, expected.data(), room, &produced);
    if (kind == 1) memoryResult = Base85Decode(encoded.data(), length, expected.data(), room, &produced);
    if (kind == 2) memoryResult = RunLengthDecode(encoded.data(), length, expected.data(), room, &produced);
    expected.resize(static_cast<size_t>(produced));

    IOFuncs table = bytefile::Table(encoded.data(), encoded.size());
    TrackedFile document{};
    document.ioTable = table;
    document.ioHandle = 1;
    document.position = -1;
    FilterInput input{};
    input.startFile(TrackedFileReader(&document), 0, length, nullptr);
    HexDecoder hex{};
    Base85Decoder base85{};
    RunLengthDecoder runLength{};
    std::mt19937 sizes(seed);
    const uint32_t largest = 1 + seed % 1000;
    std::vector<uint8_t> got, piece(largest);
    int32_t streamResult = 0;
    while (input.remaining() > 0 || base85.pending() + runLength.pending() > 0) {
        int32_t capacity = 1 + static_cast<int32_t>(sizes() % largest);
        int32_t n = kind == 0   ? hex.decode(input, piece.data(), capacity)
                    : kind == 1 ? base85.decode(input, piece.data(), capacity)
                                : runLength.decode(input, piece.data(), capacity);
        if (n < 0) {
            streamResult = n;
            break;
        }
        if (n > capacity) __builtin_trap();
        got.insert(got.end(), piece.begin(), piece.begin() + n);
        if (got.size() > expected.size()) __builtin_trap();
    }
    // A data error met by the call that consumed the last byte waits in the decoder.
    if (streamResult == 0) streamResult = base85.failed();
    if (got != expected || streamResult != memoryResult) __builtin_trap();
    return 0;
}
