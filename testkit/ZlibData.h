// Data in the zlib format (RFC 1950) at the highest level, as the test files put it in Flate
// streams.
#pragma once

#include <zlib.h>

#include <stdexcept>
#include <string>

namespace zlibdata {

inline std::string Zlib(const std::string& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(data.data()),
                  static_cast<uLong>(data.size()), 9) != Z_OK)
        throw std::runtime_error("zlib could not compress the test data");
    out.resize(size);
    return out;
}

}  // namespace zlibdata
