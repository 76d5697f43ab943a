// SHA-256 of a stream of bytes given in pieces (OpenSSL's libcrypto), as lower-case hex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zampdf {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(const uint8_t* data, size_t size);
    // The digest of every byte given so far, 64 hex digits; the object is spent afterwards.
    std::string hex();

private:
    void* m_context;  // EVP_MD_CTX
    bool m_failed = false;
};

}  // namespace zampdf
