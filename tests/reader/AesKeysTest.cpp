// The /V 5 file key of the empty user password against the keys qpdf reports for files it
// encrypted (revisions 5 and 6), the checks of /U and /Perms, and the hardened hash's rounds.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

#include "reader/security/AesKeys.h"
#include "testkit/HexDigits.h"
#include "zampdf.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes FromHex(const std::string& hex) {
    const std::string bytes = hexdigits::Bytes(hex);
    return Bytes(bytes.begin(), bytes.end());
}

std::string HexBytes(const std::string& hex) { return hexdigits::Bytes(hex); }

Bytes Random(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes out(n);
    for (uint8_t& b : out) b = static_cast<uint8_t>(random());
    return out;
}

// Encryption dictionaries of files that `qpdf --encrypt "" owner 256` (and with --force-R5)
// wrote, with the key `qpdf --show-encryption-key` reports for them.
struct QpdfFile {
    int32_t revision;
    const char* u;
    const char* ue;
    const char* perms;
    int32_t p;
    const char* key;
};

const QpdfFile kQpdfFiles[] = {
    {6,
     "8d98aea0f3ef65ca624a6cb188514709949d39b57439485cb5f5e6ab5ebab1a13359d3637346d2d5e860dffa63358b12",
     "ee85ea2932920c26d6845ebca911180532cee99c0e417ef69ad2838a8ff3ecb1", "022967704c5312082513e47dfeb4d7ed", -4,
     "a9803c67c501973386561b387e1a5b48bd7b3730f0c97b97cdb0fa28f4f444d3"},
    {5,
     "652a8eaef48be8b9a02fcc6b69bfdee974d76815613936c1999384265046a0ef4e59fe8b50a99b2b3ece23ecf253e261",
     "b7a409e5600c4a3b8acfaa776ecb533d6f4c32a41993216849fe6a69121ec69e", "be30392dd5abb38f7339c30f3d5faf4f", -4,
     "f2af5a7641f157e98bb0b72b5ecb98b5736d9b41654ae7ca6c98472b3a1cb11b"},
};

AesV3Values ValuesOf(const QpdfFile& file) {
    AesV3Values values;
    values.revision = file.revision;
    values.userEntry = HexBytes(file.u);
    values.userKeyEntry = HexBytes(file.ue);
    values.permsEntry = HexBytes(file.perms);
    values.permissions = file.p;
    return values;
}

TEST(AesKeys, FileKeysOfQpdfFiles) {
    for (const QpdfFile& file : kQpdfFiles) {
        uint8_t key[kAesV3KeyLength] = {};
        EXPECT_EQ(ComputeAesV3FileKey(ValuesOf(file), key), 0) << file.revision;
        EXPECT_EQ(Bytes(key, key + 32), FromHex(file.key)) << file.revision;
    }
}

TEST(AesKeys, WhatDoesNotVerifyIsRefused) {
    for (const QpdfFile& file : kQpdfFiles) {
        uint8_t key[kAesV3KeyLength];
        struct Change {
            const char* what;
            void (*apply)(AesV3Values&);
        };
        const Change changes[] = {
            // A /U hash of another password, or salts changed: the empty password does not verify.
            {"hash", [](AesV3Values& v) { v.userEntry[3] ^= 1; }},
            {"validation salt", [](AesV3Values& v) { v.userEntry[33] ^= 1; }},
            // A key salt changed: /UE gives another key, which /Perms does not confirm.
            {"key salt", [](AesV3Values& v) { v.userEntry[47] ^= 1; }},
            {"UE", [](AesV3Values& v) { v.userKeyEntry[0] ^= 1; }},
            {"Perms", [](AesV3Values& v) { v.permsEntry[15] ^= 1; }},
            {"P", [](AesV3Values& v) { v.permissions = -3904; }},
            {"metadata flag", [](AesV3Values& v) { v.encryptMetadata = false; }},
            {"short U", [](AesV3Values& v) { v.userEntry.resize(47); }},
            {"short UE", [](AesV3Values& v) { v.userKeyEntry.resize(31); }},
            {"short Perms", [](AesV3Values& v) { v.permsEntry.resize(15); }},
            {"revision 4", [](AesV3Values& v) { v.revision = 4; }},
            {"revision 7", [](AesV3Values& v) { v.revision = 7; }},
        };
        for (const Change& change : changes) {
            AesV3Values values = ValuesOf(file);
            change.apply(values);
            EXPECT_EQ(ComputeAesV3FileKey(values, key), ZAMPDF_ERR_FORMAT) << file.revision << " " << change.what;
        }
        // Longer strings (some writers pad /U) use their first bytes.
        AesV3Values padded = ValuesOf(file);
        padded.userEntry += std::string(79, '\0');
        EXPECT_EQ(ComputeAesV3FileKey(padded, key), 0);
    }
}

// Revision 6 differs from 5 by its rounds: the same inputs give other hashes, and a password
// changes the result.
TEST(AesKeys, HardenedHashRoundsDependOnTheirInputs) {
    const uint8_t salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t password[] = "secret";
    uint8_t r5[32], r6[32], r6Password[32], r6Extra[32];
    Bytes extra = Random(48, 4);
    ASSERT_TRUE(ComputeHardenedHash(5, password, 0, salt, nullptr, 0, r5));
    ASSERT_TRUE(ComputeHardenedHash(6, password, 0, salt, nullptr, 0, r6));
    ASSERT_TRUE(ComputeHardenedHash(6, password, 6, salt, nullptr, 0, r6Password));
    ASSERT_TRUE(ComputeHardenedHash(6, password, 0, salt, extra.data(), extra.size(), r6Extra));
    // Revision 5 is one SHA-256 of password and salt.
    uint8_t sha[32];
    unsigned length = 0;
    EVP_Digest(salt, 8, sha, &length, EVP_sha256(), nullptr);
    EXPECT_EQ(Bytes(r5, r5 + 32), Bytes(sha, sha + 32));
    EXPECT_NE(Bytes(r6, r6 + 32), Bytes(r5, r5 + 32));
    EXPECT_NE(Bytes(r6, r6 + 32), Bytes(r6Password, r6Password + 32));
    EXPECT_NE(Bytes(r6, r6 + 32), Bytes(r6Extra, r6Extra + 32));
    // Passwords are at most 127 bytes and the extra data 48.
    Bytes longPassword(128, 'a');
    EXPECT_FALSE(ComputeHardenedHash(6, longPassword.data(), 128, salt, nullptr, 0, r6));
    EXPECT_FALSE(ComputeHardenedHash(6, password, 0, salt, longPassword.data(), 49, r6));
}

}  // namespace
