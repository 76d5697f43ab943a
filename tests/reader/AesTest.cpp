// AES decryption of strings and streams: plain texts of every length around the block size
// encrypted with padding and decrypted in pieces; the first blocks of the CBC example of NIST
// SP 800-38A; padding, lengths and vectors that are not valid. The /V 5 file key of the empty
// user password against the keys qpdf reports for files it encrypted (revisions 5 and 6), and
// the checks of /U and /Perms. Crypt filters and /EncryptMetadata of encryption dictionaries.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

#include "pdf/PdfDataBuffer.h"
#include "pdf/PdfObjects.h"
#include "pdf/PdfObjectsParser.h"
#include "support/AesDecryptor.h"
#include "reader/security/AesKeys.h"
#include "reader/security/CryptFilters.h"
#include "zampdf.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes FromHex(const std::string& hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string HexBytes(const std::string& hex) {
    Bytes bytes = FromHex(hex);
    return std::string(bytes.begin(), bytes.end());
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

// --- /V 5 keys -----------------------------------------------------------------------------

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

// --- crypt filters ---------------------------------------------------------------------------

class Parsed {
public:
    explicit Parsed(const std::string& text) : m_text(text + " "), m_parser(nullptr) {
        m_parser.setDepth(0);
        m_parser.setBuffer(new PdfDataBuffer(m_text.data(), static_cast<uint32_t>(m_text.size()), 0));
        m_object = m_parser.parseObject();
    }
    const PdfDictionary& dictionary() const { return *static_cast<const PdfDictionary*>(m_object); }

private:
    std::string m_text;
    PdfObjectsParser m_parser;
    PdfObject* m_object;
};

TEST(CryptFilters, MethodsOfEncryptionDictionaries) {
    struct Case {
        const char* dictionary;
        int32_t result;
        int32_t version;
        CryptMethod streams;
        CryptMethod strings;
        bool metadata;
    };
    const Case cases[] = {
        {"<< /Filter /Standard /R 2 >>", 0, 0, CryptRc4, CryptRc4, true},
        {"<< /V 1 /R 2 >>", 0, 1, CryptRc4, CryptRc4, true},
        {"<< /V 2 /R 3 /Length 128 /EncryptMetadata false >>", 0, 2, CryptRc4, CryptRc4, true},
        // What qpdf writes for AES-128 and AES-256.
        {"<< /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV2 /Length 16 >> >> /Filter /Standard /Length 128 "
         "/P -4 /R 4 /StmF /StdCF /StrF /StdCF /V 4 >>",
         0, 4, CryptAes128, CryptAes128, true},
        {"<< /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV2 /Length 16 >> >> /EncryptMetadata false "
         "/R 4 /StmF /StdCF /StrF /StdCF /V 4 >>",
         0, 4, CryptAes128, CryptAes128, false},
        {"<< /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV3 /Length 32 >> >> /Filter /Standard /Length 256 "
         "/R 6 /StmF /StdCF /StrF /StdCF /V 5 >>",
         0, 5, CryptAes256, CryptAes256, true},
        // Different filters for streams and strings; /Identity without /CF; defaults of /Identity.
        {"<< /V 4 /CF << /A << /CFM /V2 >> /B << /CFM /AESV2 >> >> /StmF /A /StrF /B >>", 0, 4, CryptRc4,
         CryptAes128, true},
        {"<< /V 4 /StmF /Identity /StrF /Identity >>", 0, 4, CryptIdentity, CryptIdentity, true},
        {"<< /V 4 /CF << /StdCF << /CFM /AESV2 >> >> /StrF /StdCF >>", 0, 4, CryptIdentity, CryptAes128, true},
        {"<< /V 5 /CF << /S << /CFM /None >> /T << /CFM /AESV3 >> >> /StmF /S /StrF /T >>", 0, 5, CryptIdentity,
         CryptAes256, true},
        {"<< /V 4 /CF << /StdCF << /Length 16 >> >> /StmF /StdCF /StrF /StdCF >>", 0, 4, CryptIdentity,
         CryptIdentity, true},
        // Versions, names and methods that do not fit.
        {"<< /V 3 >>", ZAMPDF_ERR_FORMAT, 0, CryptRc4, CryptRc4, true},
        {"<< /V 6 >>", ZAMPDF_ERR_FORMAT, 0, CryptRc4, CryptRc4, true},
        {"<< /V 4.0 >>", ZAMPDF_ERR_FORMAT, 0, CryptRc4, CryptRc4, true},
        {"<< /V /Four >>", ZAMPDF_ERR_FORMAT, 0, CryptRc4, CryptRc4, true},
        {"<< /V 4 /StmF /StdCF >>", ZAMPDF_ERR_FORMAT, 0, CryptRc4, CryptRc4, true},
        {"<< /V 4 /CF << /StdCF << /CFM /AESV2 >> >> /StmF /Other >>", ZAMPDF_ERR_FORMAT, 0, CryptRc4, CryptRc4, true},
        {"<< /V 4 /CF << /StdCF << /CFM /AESV3 >> >> /StmF /StdCF >>", ZAMPDF_ERR_FORMAT, 0, CryptRc4, CryptRc4, true},
        {"<< /V 5 /CF << /StdCF << /CFM /AESV2 >> >> /StmF /StdCF >>", ZAMPDF_ERR_FORMAT, 0, CryptRc4, CryptRc4, true},
        {"<< /V 5 /CF << /StdCF << /CFM /V2 >> >> /StmF /StdCF >>", ZAMPDF_ERR_FORMAT, 0, CryptRc4, CryptRc4, true},
        {"<< /V 4 /CF << /StdCF << /CFM /DES >> >> /StmF /StdCF >>", ZAMPDF_ERR_FORMAT, 0, CryptRc4, CryptRc4, true},
        {"<< /V 4 /CF << /StdCF << /CFM (AESV2) >> >> /StmF /StdCF >>", ZAMPDF_ERR_FORMAT, 0, CryptRc4, CryptRc4, true},
        {"<< /V 4 /CF << /StdCF 5 0 R >> /StmF /StdCF >>", ZAMPDF_ERR_FORMAT, 0, CryptRc4, CryptRc4, true},
        {"<< /V 4 /CF [/StdCF] /StmF /StdCF >>", ZAMPDF_ERR_FORMAT, 0, CryptRc4, CryptRc4, true},
        {"<< /V 4 /StmF (StdCF) >>", ZAMPDF_ERR_FORMAT, 0, CryptRc4, CryptRc4, true},
        {"<< /V 4 /EncryptMetadata 0 >>", ZAMPDF_ERR_FORMAT, 0, CryptRc4, CryptRc4, true},
    };
    for (const Case& c : cases) {
        Parsed parsed(c.dictionary);
        CryptFilters filters;
        ASSERT_EQ(ReadCryptFilters(parsed.dictionary(), filters), c.result) << c.dictionary;
        if (c.result) continue;
        EXPECT_EQ(filters.version, c.version) << c.dictionary;
        EXPECT_EQ(filters.streams, c.streams) << c.dictionary;
        EXPECT_EQ(filters.strings, c.strings) << c.dictionary;
        EXPECT_EQ(filters.encryptMetadata, c.metadata) << c.dictionary;
    }
}

}  // namespace
