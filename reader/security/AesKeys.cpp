#include "reader/security/AesKeys.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <vector>

#include "zampdf.h"

namespace {

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

bool Digest(EVP_MD_CTX* context, const EVP_MD* type, const uint8_t* a, size_t aLength, const uint8_t* b,
            size_t bLength, const uint8_t* c, size_t cLength, uint8_t* out) {
    return EVP_DigestInit_ex(context, type, nullptr) == 1 && EVP_DigestUpdate(context, a, aLength) == 1 &&
           EVP_DigestUpdate(context, b, bLength) == 1 && EVP_DigestUpdate(context, c, cLength) == 1 &&
           EVP_DigestFinal_ex(context, out, nullptr) == 1;
}

// Whole blocks through one cipher without padding; in and out may be the same.
bool Crypt(const EVP_CIPHER* cipher, bool encrypt, const uint8_t* key, const uint8_t* vector, const uint8_t* in,
           size_t length, uint8_t* out) {
    CipherContext context(EVP_CIPHER_CTX_new());
    int produced = 0;
    int last = 0;
    return context && EVP_CipherInit_ex(context.get(), cipher, nullptr, key, vector, encrypt ? 1 : 0) == 1 &&
           EVP_CIPHER_CTX_set_padding(context.get(), 0) == 1 &&
           EVP_CipherUpdate(context.get(), out, &produced, in, static_cast<int>(length)) == 1 &&
           EVP_CipherFinal_ex(context.get(), out + produced, &last) == 1 && size_t(produced + last) == length;
}

}  // namespace

bool ComputeHardenedHash(int32_t revision, const uint8_t* password, size_t passwordLength, const uint8_t salt[8],
                         const uint8_t* extra, size_t extraLength, uint8_t hash[32]) {
    DigestContext digest(EVP_MD_CTX_new());
    if (!digest) return false;
    uint8_t k[64];
    if (!Digest(digest.get(), EVP_sha256(), password, passwordLength, salt, 8, extra, extraLength, k)) return false;
    if (revision == 5) {
        std::memcpy(hash, k, 32);
        OPENSSL_cleanse(k, sizeof k);
        return true;
    }
    // Revision 6: each round encrypts 64 copies of password, K and the extra data with AES-128
    // (key and vector the first 32 bytes of K) and hashes the result with the digest that the
    // sum of its first 16 bytes modulo 3 picks. The password is at most 127 bytes and the extra
    // data 48, so a copy is at most 127 + 64 + 48 bytes.
    if (passwordLength > 127 || extraLength > 48) return false;
    size_t kLength = 32;
    std::vector<uint8_t> data;
    bool ok = true;
    for (int32_t round = 0; ok; ++round) {
        size_t copyLength = passwordLength + kLength + extraLength;
        data.resize(copyLength * 64);
        uint8_t* copy = data.data();
        if (passwordLength) std::memcpy(copy, password, passwordLength);
        std::memcpy(copy + passwordLength, k, kLength);
        if (extraLength) std::memcpy(copy + passwordLength + kLength, extra, extraLength);
        for (size_t i = 1; i < 64; ++i) std::memcpy(copy + i * copyLength, copy, copyLength);
        ok = Crypt(EVP_aes_128_cbc(), true, k, k + 16, data.data(), data.size(), data.data());
        if (!ok) break;
        unsigned sum = 0;
        for (size_t i = 0; i < 16; ++i) sum += data[i];
        const EVP_MD* next = sum % 3 == 0 ? EVP_sha256() : sum % 3 == 1 ? EVP_sha384() : EVP_sha512();
        kLength = sum % 3 == 0 ? 32 : sum % 3 == 1 ? 48 : 64;
        ok = Digest(digest.get(), next, data.data(), data.size(), nullptr, 0, nullptr, 0, k);
        if (round >= 63 && data.back() <= round + 1 - 32) break;
    }
    if (ok) std::memcpy(hash, k, 32);
    OPENSSL_cleanse(k, sizeof k);
    OPENSSL_cleanse(data.data(), data.size());
    return ok;
}

namespace {

// The key of a password checked against an entry of /U's layout (/U, or /O with /U as extra
// data) and decrypted from its key entry (/UE or /OE); then /Perms confirms it.
int32_t KeyFromEntry(const AesV3Values& values, const std::string& entryBytes, const std::string& keyEntry,
                     bool owner, const std::string& password, uint8_t fileKey[kAesV3KeyLength]) {
    if (values.revision != 5 && values.revision != 6) return ZAMPDF_ERR_FORMAT;
    if (values.userEntry.size() < 48 || entryBytes.size() < 48 || keyEntry.size() < 32 || values.permsEntry.size() < 16) {
        return ZAMPDF_ERR_FORMAT;
    }
    const uint8_t* entry = reinterpret_cast<const uint8_t*>(entryBytes.data());
    const uint8_t* extra = owner ? reinterpret_cast<const uint8_t*>(values.userEntry.data()) : nullptr;
    const size_t extraLength = owner ? 48 : 0;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(password.data());
    // Only a password's first 127 bytes count.
    const size_t length = password.size() < 127 ? password.size() : 127;
    uint8_t hash[32];
    // The password verifies when its hash with the validation salt is the first 32 bytes of the
    // entry.
    if (!ComputeHardenedHash(values.revision, bytes, length, entry + 32, extra, extraLength, hash)) {
        return ZAMPDF_ERR_FORMAT;
    }
    const bool verified = CRYPTO_memcmp(hash, entry, 32) == 0;
    OPENSSL_cleanse(hash, sizeof hash);
    if (!verified) return ZAMPDF_ERR_FORMAT;
    // The hash with the key salt decrypts the key entry (AES-256, zero vector, no padding) to the
    // file key.
    if (!ComputeHardenedHash(values.revision, bytes, length, entry + 40, extra, extraLength, hash)) {
        return ZAMPDF_ERR_FORMAT;
    }
    static const uint8_t zeroVector[16] = {};
    bool ok = Crypt(EVP_aes_256_cbc(), false, hash, zeroVector, reinterpret_cast<const uint8_t*>(keyEntry.data()), 32,
                    fileKey);
    OPENSSL_cleanse(hash, sizeof hash);
    if (!ok) return ZAMPDF_ERR_FORMAT;
    // /Perms, one AES-256 block under the file key: /P in its first four bytes (least
    // significant first), 'T' or 'F' for /EncryptMetadata at byte 8, "adb" at bytes 9 to 11.
    uint8_t perms[16];
    ok = Crypt(EVP_aes_256_ecb(), false, fileKey, nullptr, reinterpret_cast<const uint8_t*>(values.permsEntry.data()),
               16, perms);
    uint32_t p = uint32_t(values.permissions);
    bool match = ok && perms[0] == uint8_t(p) && perms[1] == uint8_t(p >> 8) && perms[2] == uint8_t(p >> 16) &&
                 perms[3] == uint8_t(p >> 24) && perms[8] == (values.encryptMetadata ? 'T' : 'F') &&
                 std::memcmp(perms + 9, "adb", 3) == 0;
    OPENSSL_cleanse(perms, sizeof perms);
    if (!match) {
        OPENSSL_cleanse(fileKey, kAesV3KeyLength);
        return ZAMPDF_ERR_FORMAT;
    }
    return 0;
}

}  // namespace

int32_t ComputeAesV3FileKey(const AesV3Values& values, uint8_t fileKey[kAesV3KeyLength],
                            const std::string& password) {
    return KeyFromEntry(values, values.userEntry, values.userKeyEntry, false, password, fileKey);
}

int32_t ComputeAesV3OwnerFileKey(const AesV3Values& values, uint8_t fileKey[kAesV3KeyLength],
                                 const std::string& password) {
    return KeyFromEntry(values, values.ownerEntry, values.ownerKeyEntry, true, password, fileKey);
}
