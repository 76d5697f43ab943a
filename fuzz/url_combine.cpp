// Reference resolution of URL names: a base and a reference (the fuzz bytes split at the first
// NUL) combined into buffers large and small.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Internet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    size_t split = bytes.find('\0');
    std::string base = split == std::string::npos ? std::string() : bytes.substr(0, split);
    std::string relative = split == std::string::npos ? bytes : bytes.substr(split + 1);
    relative = relative.substr(0, relative.find('\0'));

    char buffer[1024];
    uint32_t length = sizeof(buffer);
    bool combined = platform::InternetCombineUrl(base.c_str(), relative.c_str(), buffer, &length, 0);
    if (combined) {
        if (std::strlen(buffer) != length) std::abort();
        if (base.empty() && relative != buffer) std::abort();
        // The needed size is told exactly to a buffer one byte short.
        char small[1024];
        uint32_t shortLength = length;
        if (platform::InternetCombineUrl(base.c_str(), relative.c_str(), small, &shortLength, 0)) std::abort();
        if (shortLength != length + 1) std::abort();
    } else if (length > sizeof(buffer)) {
        // Too long for the buffer: a large enough one takes it.
        std::string large(length, '\0');
        uint32_t largeLength = length;
        if (!platform::InternetCombineUrl(base.c_str(), relative.c_str(), &large[0], &largeLength, 0)) std::abort();
        if (largeLength + 1 != length) std::abort();
    }
    return 0;
}
