/*
 * Feeds bytes to an OpenSSL digest context; a failed start or update sets one flag, which makes
 * the final text empty.
 */
#include "Sha256.h"

#include <openssl/evp.h>

namespace zampdf {

Sha256::Sha256() : m_context(EVP_MD_CTX_new()) {
    m_failed = !m_context || EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(m_context), EVP_sha256(), nullptr) != 1;
}

Sha256::~Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(m_context)); }

void Sha256::update(const uint8_t* data, size_t size) {
    if (!m_failed && size && EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(m_context), data, size) != 1) m_failed = true;
}

std::string Sha256::hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A digest that could not be made is empty, never a wrong one.
    if (m_failed || EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(m_context), digest, &length) != 1) return std::string();
    // Finalising has used up the context, so later updates are skipped and a second call returns
    // an empty string.
    m_failed = true;
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    // The high half of each byte comes first: 0x3a gives "3a".
    for (unsigned int i = 0; i < length; ++i) {
        text += kDigits[digest[i] >> 4];
        text += kDigits[digest[i] & 15];
    }
    return text;
}

}  // namespace zampdf
