// MD5 (RFC 1321 test suite): the digest of whole inputs and of inputs fed in pieces.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/Md5.h"
#include "testkit/HexDigits.h"

namespace {

using hexdigits::Hex;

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

}  // namespace
