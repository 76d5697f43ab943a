// The version record a host library exports under the symbol "ZamVersionRecord": its size in
// bytes, a translation (language, code page) and NUL-separated "Name=Value" texts ending in an
// empty text.
#pragma once

#include <cstdint>

struct ZamVersionRecord {
    uint32_t size;
    uint16_t language;
    uint16_t codePage;
    char texts[4];  // at least; the record's size covers the rest
};
