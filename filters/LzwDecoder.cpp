/*
 * Decodes LZW data by passing windows of the caller's buffers to a library found at run time. One
 * table of entry points is shared by the decoders and filled under a mutex by the first load.
 * start() loads it, sets up the record and must succeed before decode(), which calls through the
 * table. An error from the library is kept in the decoder, while bytes already written are handed
 * out first.
 */
#include "filters/LzwDecoder.h"

#include <mutex>

#include "platform/Module.h"
#include "zampdf.h"

namespace {

struct LzwLibrary {
    platform::ModuleHandle module = nullptr;
    bool loadFailed = false;
    ZamLzwDecodeFn decode = nullptr;
    ZamLzwDecodeDoneFn done = nullptr;
    ZamLzwDecodeInitFn init = nullptr;
    ZamLzwDecodeSetBitsPerSampleFn setBitsPerSample = nullptr;
    ZamLzwDecodeSetSamplesPerPixelFn setSamplesPerPixel = nullptr;
};

// Guards loading and releasing only; decoders call through g_library without it. A release must
// therefore come after the last started decoder is destroyed, as its destructor still calls done.
std::mutex g_mutex;
LzwLibrary g_library;

// The record's size fields are 16 bits wide: no window may reach 64 KiB.
constexpr int32_t kWindowLimit = 0xFFFF;

template <typename Fn>
bool FindEntry(platform::ModuleHandle module, const char* name, Fn* entry) {
    *entry = reinterpret_cast<Fn>(platform::ModuleExport(module, name));
    return *entry != nullptr;
}

int32_t Smaller(int32_t a, int32_t b) { return a < b ? a : b; }

}  // namespace

int32_t LoadLzwLibrary() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_library.module) return 0;
    if (g_library.loadFailed) return -1;
    platform::ModuleHandle module = platform::ModuleLoad("zamlzwn");
    // Filled locally and copied to g_library only when complete, so a non-null module there means
    // that all five pointers are set.
    LzwLibrary loaded;
    loaded.module = module;
    if (!module || !FindEntry(module, "ZamLzwDecode", &loaded.decode) ||
        !FindEntry(module, "ZamLzwDecodeDone", &loaded.done) ||
        !FindEntry(module, "ZamLzwDecodeInit", &loaded.init) ||
        !FindEntry(module, "ZamLzwDecodeSetBitsPerSample", &loaded.setBitsPerSample) ||
        !FindEntry(module, "ZamLzwDecodeSetSamplesPerPixel", &loaded.setSamplesPerPixel)) {
        platform::ModuleRelease(module);
        g_library.loadFailed = true;
        return -1;
    }
    g_library = loaded;
    return 0;
}

void ReleaseLzwLibrary() {
    std::lock_guard<std::mutex> lock(g_mutex);
    platform::ModuleRelease(g_library.module);
    g_library = LzwLibrary();
}

LzwDecoder::~LzwDecoder() {
    if (m_started) g_library.done(&m_record);
}

int32_t LzwDecoder::start() {
    if (LoadLzwLibrary() != 0) return ZAMPDF_ERR_NO_LZW;
    int32_t status = g_library.init(&m_record, ZAMLZW_VARIANT_EARLY_CHANGE);
    if (status != 0) return status == ZAMLZW_ERR_MEMORY ? ZAMPDF_ERR_MEMORY : ZAMPDF_ERR_FORMAT;
    // Set as soon as init succeeds, so the destructor also calls done when one of the two setters
    // below fails.
    m_started = true;
    if (g_library.setBitsPerSample(&m_record, 1) != 0 || g_library.setSamplesPerPixel(&m_record, 1) != 0) {
        return ZAMPDF_ERR_FORMAT;
    }
    return 0;
}

int32_t LzwDecoder::decode(FilterInput& input, uint8_t* output, int32_t capacity) {
    int32_t written = 0;
    while (!m_ended && written < capacity) {
        if (m_failed) return written ? written : m_failed;
        int32_t status = input.refill();
        if (status <= 0) return status < 0 && written == 0 ? status : written;
        const int32_t held = Smaller(input.heldCount(), kWindowLimit);
        // With 100000 bytes of room the first window is 65535 bytes and, once that is full, the
        // next is 34465.
        const int32_t room = Smaller(capacity - written, kWindowLimit);
        m_record.inputStart = m_record.inputNext = input.heldBytes();
        m_record.inputEnd = input.heldBytes() + held;
        m_record.inputSize = static_cast<uint16_t>(held);
        m_record.outputStart = m_record.outputNext = output + written;
        m_record.outputEnd = output + written + room;
        m_record.outputSize = static_cast<uint16_t>(room);
        status = g_library.decode(&m_record);
        if (status <= 0) {
            // Bytes this call of the library may have produced are not counted. The next turn of
            // the loop returns what earlier turns wrote, or the error if there is nothing.
            m_failed = ZAMPDF_ERR_FORMAT;
            continue;
        }
        input.consume(static_cast<int32_t>(m_record.inputNext - m_record.inputStart));
        written += static_cast<int32_t>(m_record.outputNext - m_record.outputStart);
        if (status == ZAMLZW_END_OF_DATA) m_ended = true;
    }
    return written;
}

int32_t LzwDecode(const uint8_t* input, int32_t length, uint8_t* output, int32_t capacity, int32_t* produced) {
    if (produced) *produced = 0;
    if (LoadLzwLibrary() != 0) return ZAMPDF_ERR_NO_LZW;
    if (length < 0 || capacity < 0 || (length && !input) || (capacity && !output)) return ZAMPDF_ERR_FORMAT;
    LzwDecoder decoder;
    int32_t result = decoder.start();
    if (result != 0) return result;
    int32_t written = 0;
    result = DecodeMemory(decoder, input, length, output, capacity, &written);
    if (result == 0 && produced) *produced = written;
    return result;
}
