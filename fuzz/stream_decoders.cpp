// Fuzzes the decoders of encoded data: the streaming forms of ASCIIHex, ASCII85 and RunLength
// read from a file in pieces of changing sizes must give the bytes of their memory forms, and
// LZW must stay inside its buffers whatever the data and the capacity. The first byte chooses
// the decoder, the next four seed the piece sizes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fuzz/ByteFile.h"
#include "platform/Module.h"
#include "reader/LzwLibrary.h"
#include "reader/StreamDecoders.h"
#include "reader/TextDecoders.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    const int kind = data[0] % 4;
    uint32_t seed;
    std::memcpy(&seed, data + 1, 4);
    data += 5;
    size -= 5;
    std::vector<uint8_t> encoded(data, data + size);
    const int32_t length = static_cast<int32_t>(size);

    if (kind == 3) {
        PointAtLzwLibrary();
        // An output buffer of exactly the capacity, so that a write past it is caught.
        size_t capacity = seed % (4 * size + 64);
        std::vector<uint8_t> out(capacity);
        int32_t produced = -1;
        int32_t result = LzwDecodeMemory(encoded.data(), length, out.data(), static_cast<int32_t>(capacity), &produced);
        if (result == 0 && (produced < 0 || static_cast<size_t>(produced) > capacity)) __builtin_trap();
        return 0;
    }

    std::vector<uint8_t> expected(size * 64 + 256);
    int32_t produced = 0, memoryResult = 0;
    const int32_t room = static_cast<int32_t>(expected.size());
    if (kind == 0) memoryResult = HexDecodeMemory(encoded.data(), length, expected.data(), room, &produced);
    if (kind == 1) memoryResult = Base85DecodeMemory(encoded.data(), length, expected.data(), room, &produced);
    if (kind == 2) memoryResult = RunLengthDecodeMemory(encoded.data(), length, expected.data(), room, &produced);
    expected.resize(static_cast<size_t>(produced));

    IOFuncs table = bytefile::Table(encoded.data(), encoded.size());
    ZamPdfDoc document{};
    document.ioTable = table;
    document.ioHandle = 1;
    document.position = -1;
    EncodedInput input{};
    DecodeCarry carry{};
    StartEncodedInput(&input, &carry, &document, 0, length);
    std::mt19937 sizes(seed);
    const uint32_t largest = 1 + seed % 1000;
    std::vector<uint8_t> got, piece(largest);
    int32_t streamResult = 0;
    while (input.remaining > 0 || CarryPendingBytes(carry) > 0) {
        int32_t capacity = 1 + static_cast<int32_t>(sizes() % largest);
        int32_t n = kind == 0   ? HexDecodeStream(input, carry, piece.data(), capacity)
                    : kind == 1 ? Base85DecodeStream(input, carry, piece.data(), capacity)
                                : RunLengthDecodeStream(input, carry, piece.data(), capacity);
        if (n < 0) {
            streamResult = n;
            break;
        }
        if (n > capacity) __builtin_trap();
        got.insert(got.end(), piece.begin(), piece.begin() + n);
        if (got.size() > expected.size()) __builtin_trap();
    }
    // A data error met by the call that consumed the last byte waits in the carry-over.
    if (streamResult == 0) streamResult = carry.failed;
    if (got != expected || streamResult != memoryResult) __builtin_trap();
    return 0;
}
