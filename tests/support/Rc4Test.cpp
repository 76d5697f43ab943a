// RC4 (published vectors): the keystream, and its continuation across calls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/Rc4.h"
#include "testkit/HexDigits.h"

namespace {

using hexdigits::Hex;
using hexdigits::Bytes;

// Sets up a new state on every call, so each result starts at the first keystream byte. The text
// is copied because Rc4Crypt works in place.
std::string Rc4Hex(const std::string& key, const std::string& text) {
    Rc4State state;
    Rc4Init(&state, reinterpret_cast<const uint8_t*>(key.data()), key.size());
    std::vector<uint8_t> bytes(text.begin(), text.end());
    Rc4Crypt(&state, bytes.data(), bytes.size());
    return Hex(bytes.data(), bytes.size());
}

// RC4 XORs the text with the keystream, so the sixteen zero bytes of the last check come back as
// the keystream itself.
TEST(Rc4, PublishedVectors) {
    EXPECT_EQ(Rc4Hex("Key", "Plaintext"), "bbf316e8d940af0ad3");
    EXPECT_EQ(Rc4Hex("Wiki", "pedia"), "1021bf0420");
    EXPECT_EQ(Rc4Hex("Secret", "Attack at dawn"), "4543cb48deea40ac797757fb1333");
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
    // Takes the keystream back to its start. Without this the pieces would meet bytes from 30 on
    // and could not match the whole.
    Rc4Init(&state, key, sizeof(key));
    Rc4Crypt(&state, pieces.data(), 10);
    Rc4State before = state;
    Rc4Crypt(&state, pieces.data() + 10, 0);
    EXPECT_EQ(std::memcmp(&before, &state, sizeof(state)), 0) << "a zero-length call changes nothing";
    // These are bytes 10 to 29, which match only if the state still stands at keystream byte 10.
    Rc4Crypt(&state, pieces.data() + 10, 20);
    EXPECT_EQ(whole, pieces);
}

}  // namespace
