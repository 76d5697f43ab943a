// MD5 (RFC 1321 test suite), RC4 (published vectors) and the standard security handler's keys,
// checked against what qpdf derives for files it encrypted with an empty user password.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/Md5.h"
#include "support/Rc4.h"
#include "reader/security/ObjectKeys.h"
#include "reader/security/StandardSecurity.h"

namespace {

std::string Hex(const uint8_t* bytes, size_t length) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

std::string Bytes(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

std::string Md5Hex(const std::string& text) {
    uint8_t digest[16];
    Md5Digest(text.data(), text.size(), digest);
    return Hex(digest, 16);
}

TEST(Md5, Rfc1321TestSuite) {
    const struct {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) EXPECT_EQ(Md5Hex(c.text), c.digest) << '"' << c.text << '"';
}

// Lengths around the 56-byte padding boundary and the 64-byte block, fed whole and in pieces of
// every size: the digest must not depend on how the input is cut.
TEST(Md5, PiecesGiveTheDigestOfTheWhole) {
    // Digests of 'a' repeated, from `openssl md5`.
    const struct {
        size_t length;
        const char* digest;
    } cases[] = {
        {55, "ef1772b6dff9a122358552954ad0df65"},
        {56, "3b0c8ac703f828b04c6c197006d17218"},
        {63, "b06521f39153d618550606be297466d5"},
        {64, "014842d480b571495a4a0363793f7367"},
        {65, "c743a45e0d2e6a95cb859adae0248435"},
        {1000, "cabe45dcc9ae5b66ba86600cca6b8ba8"},
    };
    for (const auto& c : cases) {
        const std::string text(c.length, 'a');
        EXPECT_EQ(Md5Hex(text), c.digest) << c.length;
        for (size_t piece = 1; piece <= 70; piece += 3) {
            Md5Context context;
            Md5Init(&context);
            for (size_t at = 0; at < text.size(); at += piece)
                Md5Update(&context, text.data() + at, std::min(piece, text.size() - at));
            uint8_t digest[16];
            Md5Final(&context, digest);
            EXPECT_EQ(Hex(digest, 16), c.digest) << c.length << " in pieces of " << piece;
        }
    }
}

TEST(Md5, FinalClearsTheContext) {
    Md5Context context;
    Md5Init(&context);
    Md5Update(&context, "abc", 3);
    uint8_t digest[16];
    Md5Final(&context, digest);
    const Md5Context zero{};
    EXPECT_EQ(std::memcmp(&context, &zero, sizeof(context)), 0);
}

std::string Rc4Hex(const std::string& key, const std::string& text) {
    Rc4State state;
    Rc4Init(&state, reinterpret_cast<const uint8_t*>(key.data()), key.size());
    std::vector<uint8_t> bytes(text.begin(), text.end());
    Rc4Crypt(&state, bytes.data(), bytes.size());
    return Hex(bytes.data(), bytes.size());
}

TEST(Rc4, PublishedVectors) {
    EXPECT_EQ(Rc4Hex("Key", "Plaintext"), "bbf316e8d940af0ad3");
    EXPECT_EQ(Rc4Hex("Wiki", "pedia"), "1021bf0420");
    EXPECT_EQ(Rc4Hex("Secret", "Attack at dawn"), "45a01f645fc35b383552544b9bf5");
    // RFC 6229: 40-bit key 0102030405, keystream bytes 0 to 15.
    EXPECT_EQ(Rc4Hex(Bytes("0102030405"), std::string(16, '\0')), "b2396305f03dc027ccc3524a0a1118a8");
}

TEST(Rc4, KeystreamContinuesAcrossCalls) {
    const uint8_t key[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    std::vector<uint8_t> whole(30), pieces(30);
    for (size_t i = 0; i < 30; ++i) whole[i] = pieces[i] = static_cast<uint8_t>(i * 7);
    Rc4State state;
    Rc4Init(&state, key, sizeof(key));
    Rc4Crypt(&state, whole.data(), 30);
    Rc4Init(&state, key, sizeof(key));
    Rc4Crypt(&state, pieces.data(), 10);
    Rc4State before = state;
    Rc4Crypt(&state, pieces.data() + 10, 0);
    EXPECT_EQ(std::memcmp(&before, &state, sizeof(state)), 0) << "a zero-length call changes nothing";
    Rc4Crypt(&state, pieces.data() + 10, 20);
    EXPECT_EQ(whole, pieces);
}

// /O, /U, /P and the first /ID element of files written by `qpdf --encrypt "" owner 40` and
// `qpdf --encrypt "" owner 128 --use-aes=n`; the keys are what `qpdf --show-encryption-key`
// prints for them.
StandardSecurityValues QpdfRevision2() {
    StandardSecurityValues values;
    values.revision = 2;
    values.keyLength = 5;
    values.ownerEntry = Bytes("c92422687facee686e373f10b5c7d04738053152f7e2ee30e11c69ec442576ab");
    values.userEntry = Bytes("0655ae186ad6c7f1c7878f9e7233850c6e5de0275f3d365482df1961a48050a8");
    values.permissions = -4;
    values.documentId = Bytes("7893cd9db72f411fe3b806698a9f928b");
    return values;
}

StandardSecurityValues QpdfRevision3() {
    StandardSecurityValues values;
    values.revision = 3;
    values.keyLength = 16;
    values.ownerEntry = Bytes("566fa873ee33c797cd3b904fdadf814afa34df9a38f6ed41b984e2c6da2aa6f5");
    values.userEntry = Bytes("1f10a9e64ff230ddbfdf56ba60f1aef80122456a91bae5134273a6db134c87c4");
    values.permissions = -4;
    values.documentId = Bytes("7893cd9db72f411fe3b806698a9f928b");
    return values;
}

TEST(StandardSecurity, FileKeysAreThoseQpdfDerives) {
    uint8_t key[kMaxFileKeyLength];
    ComputeFileKey(QpdfRevision2(), key);
    EXPECT_EQ(Hex(key, 5), "7e303d27e5");
    EXPECT_TRUE(UserKeyVerifies(QpdfRevision2(), key));
    ComputeFileKey(QpdfRevision3(), key);
    EXPECT_EQ(Hex(key, 16), "72810e7f1cc0832879a884a4c16e6e98");
    EXPECT_TRUE(UserKeyVerifies(QpdfRevision3(), key));
}

// Any change to what enters the key, or to /U, makes the check fail: a file that needs another
// password is recognised instead of decrypted to garbage.
TEST(StandardSecurity, TheUserEntryCheckFailsForAnyOtherInput) {
    for (StandardSecurityValues base : {QpdfRevision2(), QpdfRevision3()}) {
        const size_t checked = base.revision == 2 ? 32 : 16;
        std::vector<StandardSecurityValues> altered;
        for (std::string StandardSecurityValues::*field :
             {&StandardSecurityValues::ownerEntry, &StandardSecurityValues::documentId}) {
            StandardSecurityValues v = base;
            (v.*field)[3] ^= 1;
            altered.push_back(v);
        }
        StandardSecurityValues v = base;
        v.permissions ^= 4;
        altered.push_back(v);
        v = base;
        v.userEntry[checked - 1] ^= 0x80;
        altered.push_back(v);
        v = base;
        v.userEntry.resize(checked - 1);
        altered.push_back(v);
        for (size_t i = 0; i < altered.size(); ++i) {
            uint8_t key[kMaxFileKeyLength];
            ComputeFileKey(altered[i], key);
            EXPECT_FALSE(UserKeyVerifies(altered[i], key)) << "revision " << base.revision << ", case " << i;
        }
        // Revision 3 compares only the first 16 bytes of /U: the rest is arbitrary padding.
        if (base.revision == 3) {
            v = base;
            v.userEntry[20] ^= 1;
            uint8_t key[kMaxFileKeyLength];
            ComputeFileKey(v, key);
            EXPECT_TRUE(UserKeyVerifies(v, key));
        }
    }
}

TEST(StandardSecurity, ObjectKeysHashTheLowBytesOfNumberAndGeneration) {
    const uint8_t fileKey[16] = {0x7e, 0x30, 0x3d, 0x27, 0xe5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const struct {
        int32_t number, generation;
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
            EXPECT_EQ(length, keyLength == 5 ? 10u : 16u);
            uint8_t digest[16];
            std::string input(reinterpret_cast<const char*>(fileKey), keyLength);
            input += c.suffix;
            Md5Digest(input.data(), input.size(), digest);
            EXPECT_EQ(Hex(objectKey, length), Hex(digest, length)) << c.number << " " << keyLength;
        }
    }
}

}  // namespace
