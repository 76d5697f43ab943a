#include "support/FileReader.h"

#include "support/IOLayer.h"
#include "support/TrackedFile.h"
#include "zampdf.h"

namespace {

int32_t ReadTracked(void* file, int32_t offset, uint8_t* bytes, int32_t count) {
    auto* tracked = static_cast<TrackedFile*>(file);
    if (IOSeek(tracked, offset, 0) != offset) return ZAMPDF_ERR_FORMAT;
    int32_t result = IOReadExact(tracked, bytes, count);
    return result < 0 ? result : 0;
}

}  // namespace

FileReader TrackedFileReader(TrackedFile* file) { return FileReader{ReadTracked, file}; }
