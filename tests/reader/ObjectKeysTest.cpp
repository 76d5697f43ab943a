// The keys of objects: RC4 keys as MD5 of the file key and the low bytes of the object's number
// and generation; the cipher chosen for an object's streams and strings by their crypt filters,
// each decrypting what was encrypted under the key that method gives.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>

#include "reader/security/ObjectKeys.h"
#include "support/Md5.h"
#include "support/Rc4.h"
#include "testkit/HexDigits.h"

namespace {

using hexdigits::Hex;

// The first test compares ComputeObjectKey with a digest computed here from the file key and a
// five-byte suffix. The second gives a PdfEncrypt one method for streams and one for strings,
// encrypts a text with EncryptAs and expects CipherOf and DecryptString to bring it back.
// EncryptAs takes its object keys from the same functions as the reader, so the second test is
// about choosing the cipher and undoing it, not about the bytes of the key.
TEST(ObjectKeys, Rc4KeysHashTheLowBytesOfNumberAndGeneration) {
    const uint8_t fileKey[16] = {0x7e, 0x30, 0x3d, 0x27, 0xe5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const struct {
        int32_t number, generation;
        // Three bytes of the number and two of the generation, lowest first: 0x12345678 gives 78
        // 56 34 and 0x10203 gives 03 02. The explicit length of 5 is needed because the suffixes
        // contain zero bytes, at which a plain C string would end.
        std::string suffix;
    } cases[] = {
        {1, 0, std::string("\x01\x00\x00\x00\x00", 5)},
        {257, 0, std::string("\x01\x01\x00\x00\x00", 5)},
        {0x12345678, 0x10203, std::string("\x78\x56\x34\x03\x02", 5)},
    };
    for (size_t keyLength : {size_t{5}, size_t{16}}) {
        for (const auto& c : cases) {
            uint8_t objectKey[kMaxFileKeyLength];
            size_t length = ComputeObjectKey(fileKey, keyLength, c.number, c.generation, objectKey);
            // The object key is five bytes longer than the file key but at most 16: 5 + 5 = 10,
            // while 16 + 5 = 21 is cut to 16.
            EXPECT_EQ(length, keyLength == 5 ? 10u : 16u);
            uint8_t digest[16];
            std::string input(reinterpret_cast<const char*>(fileKey), keyLength);
            input += c.suffix;
            Md5Digest(input.data(), input.size(), digest);
            EXPECT_EQ(Hex(objectKey, length), Hex(digest, length)) << c.number << " " << keyLength;
        }
    }
}

// Text encrypted as a writer encrypts an object's data under method and the document's file key.
std::string EncryptAs(CryptMethod method, const uint8_t* fileKey, size_t fileKeyLength, int32_t number,
                      const std::string& text) {
    if (method == kCryptIdentity) return text;
    if (method == kCryptRc4) {
        uint8_t key[kMaxFileKeyLength];
        const size_t length = ComputeObjectKey(fileKey, fileKeyLength, number, 0, key);
        std::string out = text;
        Rc4State state;
        Rc4Init(&state, key, length);
        Rc4Crypt(&state, reinterpret_cast<uint8_t*>(&out[0]), out.size());
        return out;
    }
    uint8_t key[32];
    if (method == kCryptAes128) ComputeAesObjectKey(fileKey, number, 0, key);
    // AES-128 has a key for each object; AES-256 uses the file key itself, so the local key stays
    // unset and must not be read.
    const uint8_t* aesKey = method == kCryptAes128 ? key : fileKey;
    const std::string vector = "0123456789abcdef";
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(context, method == kCryptAes128 ? EVP_aes_128_cbc() : EVP_aes_256_cbc(), nullptr, aesKey,
                       reinterpret_cast<const uint8_t*>(vector.data()));
    // Room for the 16-byte vector in front and up to 16 bytes of padding behind. The 48-byte text
    // below is exactly three blocks, so its padding is a full block and all 80 bytes are used.
    std::string out(text.size() + 32, '\0');
    auto* at = reinterpret_cast<uint8_t*>(&out[16]);
    int produced = 0, last = 0;
    EVP_EncryptUpdate(context, at, &produced, reinterpret_cast<const uint8_t*>(text.data()),
                      static_cast<int>(text.size()));
    // Writes the final padded block right after the bytes already produced.
    EVP_EncryptFinal_ex(context, at + produced, &last);
    EVP_CIPHER_CTX_free(context);
    // The vector goes in front of the blocks, where decryption expects it.
    out.replace(0, 16, vector);
    out.resize(16 + static_cast<size_t>(produced + last));
    return out;
}

TEST(ObjectKeys, EachTargetGetsTheCipherOfItsCryptFilter) {
    uint8_t fileKey[kAes256KeyLength];
    for (size_t i = 0; i < sizeof fileKey; ++i) fileKey[i] = static_cast<uint8_t>(i * 29 + 3);
    // The two methods may differ, as in the last two rows, which shows that the target picks the
    // right one.
    const struct {
        CryptMethod streams, strings;
        size_t keyLength;
    } cases[] = {
        {kCryptRc4, kCryptRc4, 5},         {kCryptRc4, kCryptRc4, 16},        {kCryptAes128, kCryptAes128, 16},
        {kCryptAes256, kCryptAes256, 32},  {kCryptIdentity, kCryptAes128, 16}, {kCryptRc4, kCryptAes128, 16},
    };
    const std::string text = "the plain text of object 12, longer than a block";
    for (const auto& c : cases) {
        PdfEncrypt encrypt;
        // Not encrypted: every cipher passes bytes unchanged.
        EXPECT_FALSE(CipherOf(encrypt, 12, CipherTarget::kStream).active());
        StandardSecurityValues values;
        encrypt.setEncrypted(values, fileKey, c.keyLength);
        encrypt.setMethods(c.streams, c.strings);
        for (CipherTarget target : {CipherTarget::kStream, CipherTarget::kString}) {
            const CryptMethod method = target == CipherTarget::kStream ? c.streams : c.strings;
            const ObjectCipher cipher = CipherOf(encrypt, 12, target);
            EXPECT_EQ(cipher.active(), method != kCryptIdentity) << method;
            EXPECT_EQ(cipher.isAes(), method == kCryptAes128 || method == kCryptAes256) << method;
            std::string bytes = EncryptAs(method, fileKey, c.keyLength, 12, text);
            // Decrypts in place; vector and padding must be gone for the bytes to equal the text.
            ASSERT_EQ(cipher.decryptWhole(bytes), 0) << method << " " << c.keyLength;
            EXPECT_EQ(bytes, text) << method << " " << c.keyLength;
            // Another object's key does not decrypt it.
            if (method != kCryptIdentity && method != kCryptAes256) {
                // Identity uses no key and AES-256 the same key for every object, so object 13
                // would read those two correctly; they are left out.
                std::string other = EncryptAs(method, fileKey, c.keyLength, 12, text);
                CipherOf(encrypt, 13, target).decryptWhole(other);
                EXPECT_NE(other, text) << method;
            }
        }
        // Strings: an AES string that does not decrypt becomes empty.
        std::string string = EncryptAs(c.strings, fileKey, c.keyLength, 12, text);
        DecryptString(encrypt, string, 12);
        EXPECT_EQ(string, text);
        if (c.strings == kCryptAes128) {
            // 40 bytes are the vector and 24 more, which is one and a half blocks.
            std::string broken = EncryptAs(c.strings, fileKey, c.keyLength, 12, text).substr(0, 40);
            DecryptString(encrypt, broken, 12);
            EXPECT_TRUE(broken.empty());
        }
    }
}

}  // namespace
