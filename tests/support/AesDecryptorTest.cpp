// AES decryption of strings and streams: plain texts of every length around the block size
// encrypted with padding and decrypted in pieces; the first blocks of the CBC example of NIST
// SP 800-38A; padding, lengths and vectors that are not valid.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

#include "support/AesDecryptor.h"
#include "zampdf.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes FromHex(const std::string& hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// The vector, then the text encrypted with PKCS #7 padding (or none, for made-up last blocks).
Bytes Encrypt(const Bytes& key, const Bytes& vector, const Bytes& text, bool padding = true) {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    const EVP_CIPHER* cipher = key.size() == 16 ? EVP_aes_128_cbc() : EVP_aes_256_cbc();
    EXPECT_EQ(EVP_EncryptInit_ex(context, cipher, nullptr, key.data(), vector.data()), 1);
    EVP_CIPHER_CTX_set_padding(context, padding ? 1 : 0);
    Bytes out(vector);
    out.resize(vector.size() + text.size() + 16);
    int produced = 0;
    int last = 0;
    EXPECT_EQ(EVP_EncryptUpdate(context, out.data() + vector.size(), &produced, text.data(), static_cast<int>(text.size())), 1);
    EXPECT_EQ(EVP_EncryptFinal_ex(context, out.data() + vector.size() + produced, &last), 1);
    EVP_CIPHER_CTX_free(context);
    out.resize(vector.size() + produced + last);
    return out;
}

struct Decrypted {
    int32_t result;
    Bytes text;
};

Decrypted DecryptInPieces(const Bytes& key, const Bytes& data, size_t piece) {
    AesDecryptor decryptor;
    Decrypted d{decryptor.init(key.data(), key.size()), {}};
    Bytes space(piece + 16);
    for (size_t at = 0; d.result == 0 && at < data.size(); at += piece) {
        size_t n = std::min(piece, data.size() - at);
        size_t written = 999;
        d.result = decryptor.update(data.data() + at, n, space.data(), written);
        EXPECT_LE(written, n + 16);
        if (d.result == 0) d.text.insert(d.text.end(), space.begin(), space.begin() + written);
    }
    if (d.result == 0) {
        size_t written = 999;
        d.result = decryptor.finish(space.data(), written);
        if (d.result == 0) d.text.insert(d.text.end(), space.begin(), space.begin() + written);
    }
    return d;
}

Bytes Random(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes out(n);
    for (uint8_t& b : out) b = static_cast<uint8_t>(random());
    return out;
}

TEST(AesDecryptor, EveryLengthInPiecesBothKeySizes) {
    for (size_t keyLength : {size_t(16), size_t(32)}) {
        Bytes key = Random(keyLength, 1);
        Bytes vector = Random(16, 2);
        for (size_t length = 0; length <= 50; ++length) {
            Bytes text = Random(length, 3 + static_cast<uint32_t>(length));
            Bytes data = Encrypt(key, vector, text);
            for (size_t piece : {size_t(1), size_t(5), size_t(15), size_t(16), size_t(17), size_t(33), data.size()}) {
                Decrypted d = DecryptInPieces(key, data, piece);
                EXPECT_EQ(d.result, 0);
                EXPECT_EQ(d.text, text) << keyLength << "-byte key, length " << length << ", pieces " << piece;
            }
            std::string whole;
            EXPECT_EQ(AesDecryptor::decrypt(key.data(), key.size(), data.data(), data.size(), whole), 0);
            EXPECT_EQ(whole, std::string(text.begin(), text.end()));
        }
    }
}

// NIST SP 800-38A, F.2.1 and F.2.5 (CBC-AES128 and CBC-AES256 decryption): the first three
// blocks come out of update while the fourth, possibly padded, waits.
TEST(AesDecryptor, BlocksOfTheNistExample) {
    const Bytes vector = FromHex("000102030405060708090a0b0c0d0e0f");
    const Bytes plain = FromHex(
        "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e5130c81c46a35ce411e5fbc1191a0a52ef"
        "f69f2445df4f9b17ad2b417be66c3710");
    const struct {
        Bytes key;
        Bytes cipher;
    } examples[] = {
        {FromHex("2b7e151628aed2a6abf7158809cf4f3c"),
         FromHex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b273bed6b8e3c1743b7116e69e22229516"
                 "3ff1caa1681fac09120eca307586e1a7")},
        {FromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4"),
         FromHex("f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d39f23369a9d9bacfa530e26304231461"
                 "b2eb05e2c39be9fcda6c19078c6a9d1b")},
    };
    for (const auto& example : examples) {
        Bytes data(vector);
        data.insert(data.end(), example.cipher.begin(), example.cipher.end());
        AesDecryptor decryptor;
        ASSERT_EQ(decryptor.init(example.key.data(), example.key.size()), 0);
        Bytes out(data.size() + 16);
        size_t written = 0;
        ASSERT_EQ(decryptor.update(data.data(), data.size(), out.data(), written), 0);
        ASSERT_EQ(written, 48u);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + 48), Bytes(plain.begin(), plain.begin() + 48));
        // The last block of the example is not padding.
        EXPECT_EQ(decryptor.finish(out.data(), written), ZAMPDF_ERR_FORMAT);
    }
}

TEST(AesDecryptor, BadPaddingLengthsAndKeysAreRefused) {
    Bytes key = Random(16, 5);
    Bytes vector = Random(16, 6);
    Bytes body = Random(16, 7);
    auto lastBlock = [&](const std::string& hexTail) {
        Bytes block(body);
        Bytes tail = FromHex(hexTail);
        std::copy(tail.begin(), tail.end(), block.end() - tail.size());
        return Encrypt(key, vector, block, false);
    };
    // Padding bytes 0 or above 16, or not all the same.
    for (const char* tail : {"00", "11", "ff", "0302", "0303030203", "10"}) {
        Decrypted d = DecryptInPieces(key, lastBlock(tail), 7);
        EXPECT_EQ(d.result, ZAMPDF_ERR_FORMAT) << tail;
    }
    // A whole block of padding is valid and leaves nothing; one byte of padding leaves 15.
    Bytes all = Bytes(16, 16);
    EXPECT_EQ(DecryptInPieces(key, Encrypt(key, vector, all, false), 3).text, Bytes());
    Decrypted one = DecryptInPieces(key, lastBlock("01"), 40);
    EXPECT_EQ(one.result, 0);
    EXPECT_EQ(one.text, Bytes(body.begin(), body.end() - 1));

    // Data after the vector that is not whole blocks, or a vector cut short.
    Bytes data = Encrypt(key, vector, Random(20, 8));
    for (size_t cut : {size_t(1), size_t(15), size_t(17), size_t(31)}) {
        Bytes shorter(data.begin(), data.end() - cut);
        EXPECT_EQ(DecryptInPieces(key, shorter, 9).result, ZAMPDF_ERR_FORMAT) << cut;
    }
    // Nothing at all, and a vector alone, decrypt to nothing.
    EXPECT_EQ(DecryptInPieces(key, Bytes(), 9).result, 0);
    Decrypted alone = DecryptInPieces(key, vector, 5);
    EXPECT_EQ(alone.result, 0);
    EXPECT_TRUE(alone.text.empty());

    AesDecryptor decryptor;
    Bytes long40 = Random(40, 9);
    EXPECT_EQ(decryptor.init(long40.data(), 24), ZAMPDF_ERR_FORMAT);
    size_t written = 0;
    uint8_t out[64];
    EXPECT_EQ(decryptor.update(data.data(), 16, out, written), ZAMPDF_ERR_FORMAT);
    EXPECT_EQ(decryptor.finish(out, written), ZAMPDF_ERR_FORMAT);
    std::string text;
    EXPECT_EQ(AesDecryptor::decrypt(long40.data(), 8, data.data(), data.size(), text), ZAMPDF_ERR_FORMAT);
    // A failed stream stays failed.
    ASSERT_EQ(decryptor.init(key.data(), 16), 0);
    Bytes bad = lastBlock("00");
    EXPECT_EQ(decryptor.update(bad.data(), bad.size(), out, written), 0);
    EXPECT_EQ(decryptor.finish(out, written), ZAMPDF_ERR_FORMAT);
    EXPECT_EQ(decryptor.finish(out, written), ZAMPDF_ERR_FORMAT);
}

}  // namespace
