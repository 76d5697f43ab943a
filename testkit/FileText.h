// A file's bytes read whole, for tests that look at what a program or a child process wrote.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace testfiles {

// The bytes of the file at path; empty when it cannot be read.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace testfiles
