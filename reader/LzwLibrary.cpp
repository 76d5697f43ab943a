#include "reader/LzwLibrary.h"

#include <mutex>

#include "platform/Module.h"
#include "zamlzwn.h"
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

std::mutex g_mutex;
LzwLibrary g_library;

// The record's size fields are 16 bits wide: no window may reach 64 KiB.
constexpr int32_t kWindowLimit = 0xFFFF;

template <typename Fn>
bool FindEntry(platform::ModuleHandle module, const char* name, Fn* entry) {
    *entry = reinterpret_cast<Fn>(platform::ModuleExport(module, name));
    return *entry != nullptr;
}

void SetInputWindow(ZamLzwDecoder& record, const uint8_t* start, int32_t size) {
    record.inputStart = start;
    record.inputNext = start;
    record.inputEnd = start + size;
    record.inputSize = static_cast<uint16_t>(size);
}

void SetOutputWindow(ZamLzwDecoder& record, uint8_t* start, int32_t size) {
    record.outputStart = start;
    record.outputNext = start;
    record.outputEnd = start + size;
    record.outputSize = static_cast<uint16_t>(size);
}

int32_t Smaller(int32_t a, int32_t b) { return a < b ? a : b; }

}  // namespace

int32_t LoadLzwLibrary() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_library.module) return 0;
    if (g_library.loadFailed) return -1;
    platform::ModuleHandle module = platform::ModuleLoad("zamlzwn");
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

int32_t LzwDecodeMemory(const uint8_t* input, int32_t length, uint8_t* output, int32_t capacity,
                        int32_t* produced) {
    if (produced) *produced = 0;
    if (LoadLzwLibrary() != 0) return ZAMPDF_ERR_NO_LZW;
    if (length < 0 || capacity < 0 || (length && !input) || (capacity && !output)) return ZAMPDF_ERR_FORMAT;

    ZamLzwDecoder record{};
    int32_t status = g_library.init(&record, ZAMLZW_VARIANT_EARLY_CHANGE);
    if (status != 0) return status == ZAMLZW_ERR_MEMORY ? ZAMPDF_ERR_MEMORY : ZAMPDF_ERR_FORMAT;
    int32_t result = 0;
    if (g_library.setBitsPerSample(&record, 1) != 0 || g_library.setSamplesPerPixel(&record, 1) != 0) {
        result = ZAMPDF_ERR_FORMAT;
    }

    int32_t used = 0;
    int32_t written = 0;
    SetInputWindow(record, input, Smaller(length, kWindowLimit));
    SetOutputWindow(record, output, Smaller(capacity, kWindowLimit));
    while (result == 0) {
        status = g_library.decode(&record);
        if (status <= 0) {
            result = ZAMPDF_ERR_FORMAT;
            break;
        }
        int32_t windowUsed = static_cast<int32_t>(record.inputNext - record.inputStart);
        int32_t windowWritten = static_cast<int32_t>(record.outputNext - record.outputStart);
        if (status == ZAMLZW_END_OF_DATA) {
            written += windowWritten;
            break;
        }
        if (status == ZAMLZW_INPUT_USED) {
            used += windowUsed;
            if (used >= length) {
                written += windowWritten;
                break;
            }
            // The output window continues where it stands.
            const uint8_t* next = input + used;
            SetInputWindow(record, next, Smaller(length - used, kWindowLimit));
        } else {
            written += windowWritten;
            if (written >= capacity) break;
            // The input window continues where it stands.
            uint8_t* next = output + written;
            int32_t size = Smaller(capacity - written, kWindowLimit);
            record.outputStart = next;
            record.outputNext = next;
            record.outputEnd = next + size;
            record.outputSize = static_cast<uint16_t>(size);
        }
    }
    g_library.done(&record);
    if (result == 0 && produced) *produced = written;
    return result;
}
