// The one cipher: a zeroed cipher passes bytes unchanged; RC4 and AES give the same plain text
// for a whole string or stream and for its pieces read at any offset, and AES's plain length is
// that of the text without its vector and padding.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstring>
#include <random>
#include <string>

#include "support/FileReader.h"
#include "support/ObjectCipher.h"
#include "support/Rc4.h"
#include "support/TrackedFile.h"
#include "testkit/MemoryIO.h"
#include "zampdf.h"

namespace {

std::string Random(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(random());
    return out;
}

// The vector, then text under AES-CBC with PKCS #7 padding.
std::string AesEncrypt(const std::string& key, const std::string& vector, const std::string& text) {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    const EVP_CIPHER* cipher = key.size() == 16 ? EVP_aes_128_cbc() : EVP_aes_256_cbc();
    EVP_EncryptInit_ex(context, cipher, nullptr, reinterpret_cast<const uint8_t*>(key.data()),
                       reinterpret_cast<const uint8_t*>(vector.data()));
    std::string out(vector.size() + text.size() + 16, '\0');
    auto* at = reinterpret_cast<uint8_t*>(&out[vector.size()]);
    int produced = 0, last = 0;
    EVP_EncryptUpdate(context, at, &produced, reinterpret_cast<const uint8_t*>(text.data()),
                      static_cast<int>(text.size()));
    EVP_EncryptFinal_ex(context, at + produced, &last);
    EVP_CIPHER_CTX_free(context);
    out.replace(0, vector.size(), vector);
    out.resize(vector.size() + static_cast<size_t>(produced + last));
    return out;
}

class CipherFile : public ::testing::Test {
protected:
    void SetUp() override { testio::Reset(); }

    FileReader store(const std::string& stored) {
        testio::SetContents("data.bin", "lead" + stored + "tail");
        m_file = TrackedFile{};
        m_file.ioTable = testio::Table();
        m_file.ioHandle = m_file.ioTable.Open("data.bin", 0, 0, nullptr, 0);
        m_file.position = -1;
        return TrackedFileReader(&m_file);
    }

    // The plain text of stored bytes [from, from + length) of the data read in pieces of the
    // sizes the seed gives, each decrypted in place as it comes.
    static std::string pieces(ObjectCipher cipher, const FileReader& reader, int32_t from, int32_t length,
                              uint32_t seed) {
        cipher.startPieces(reader, from);
        std::mt19937 sizes(seed);
        std::string out;
        int32_t done = 0;
        while (done < length) {
            int32_t count = 1 + static_cast<int32_t>(sizes() % 40);
            if (count > length - done) count = length - done;
            std::string piece(static_cast<size_t>(count), '\0');
            auto* bytes = reinterpret_cast<uint8_t*>(&piece[0]);
            EXPECT_EQ(reader.read(from + done, bytes, count), 0);
            EXPECT_EQ(cipher.decryptPiece(bytes, count), 0);
            out += piece;
            done += count;
        }
        return out;
    }

    static constexpr int32_t kOffset = 4;
    TrackedFile m_file{};
};

TEST(ObjectCipher, AZeroedCipherPassesBytesUnchanged) {
    ObjectCipher zeroed;
    std::memset(static_cast<void*>(&zeroed), 0, sizeof zeroed);
    EXPECT_FALSE(zeroed.active());
    std::string bytes = "unchanged";
    EXPECT_EQ(zeroed.decryptWhole(bytes), 0);
    EXPECT_EQ(bytes, "unchanged");
    EXPECT_EQ(zeroed.decryptPiece(reinterpret_cast<uint8_t*>(&bytes[0]), 4), 0);
    EXPECT_EQ(bytes, "unchanged");
    int32_t plain = -1;
    EXPECT_EQ(zeroed.plainLength(FileReader{}, 0, 37, &plain), 0);
    EXPECT_EQ(plain, 37);
}

TEST_F(CipherFile, Rc4WholeAndInPiecesAgree) {
    const uint8_t key[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const std::string text = Random(300, 7);
    std::string stored = text;
    Rc4State state;
    Rc4Init(&state, key, sizeof key);
    Rc4Crypt(&state, reinterpret_cast<uint8_t*>(&stored[0]), stored.size());
    const ObjectCipher cipher = ObjectCipher::rc4(key, sizeof key);
    std::string whole = stored;
    ASSERT_EQ(cipher.decryptWhole(whole), 0);
    EXPECT_EQ(whole, text);
    // decryptWhole starts the keystream afresh every time.
    whole = stored;
    ASSERT_EQ(cipher.decryptWhole(whole), 0);
    EXPECT_EQ(whole, text);
    const FileReader reader = store(stored);
    for (uint32_t seed : {1u, 2u, 3u}) {
        EXPECT_EQ(pieces(cipher, reader, kOffset, static_cast<int32_t>(stored.size()), seed), text) << seed;
    }
}

// Pieces start and end anywhere inside blocks; the plain text read from the byte after the
// vector for the plain length is the whole's.
TEST_F(CipherFile, AesWholeAndInPiecesAtAnyOffsetAgree) {
    for (size_t keyLength : {size_t{16}, size_t{32}}) {
        const std::string key = Random(keyLength, 11);
        for (size_t length : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{33}, size_t{200}}) {
            const std::string text = Random(length, static_cast<uint32_t>(length));
            const std::string stored = AesEncrypt(key, Random(16, 3), text);
            const ObjectCipher cipher =
                ObjectCipher::aes(reinterpret_cast<const uint8_t*>(key.data()), key.size());
            std::string whole = stored;
            ASSERT_EQ(cipher.decryptWhole(whole), 0);
            EXPECT_EQ(whole, text);
            const FileReader reader = store(stored);
            int32_t plain = -1;
            ASSERT_EQ(cipher.plainLength(reader, kOffset, static_cast<int32_t>(stored.size()), &plain), 0);
            EXPECT_EQ(plain, static_cast<int32_t>(length));
            for (uint32_t seed : {1u, 2u}) {
                EXPECT_EQ(pieces(cipher, reader, kOffset + 16, plain, seed), text) << keyLength << " " << length;
            }
        }
    }
}

TEST_F(CipherFile, AesDataThatIsNotBlocksWithPaddingIsRefused) {
    const std::string key = Random(16, 5);
    const ObjectCipher cipher = ObjectCipher::aes(reinterpret_cast<const uint8_t*>(key.data()), key.size());
    std::string stored = AesEncrypt(key, Random(16, 6), Random(40, 8));
    // A length that is not the vector and whole blocks.
    const FileReader reader = store(stored);
    int32_t plain = 0;
    EXPECT_EQ(cipher.plainLength(reader, kOffset, static_cast<int32_t>(stored.size()) - 1, &plain), ZAMPDF_ERR_FORMAT);
    std::string cut = stored.substr(0, stored.size() - 1);
    EXPECT_EQ(cipher.decryptWhole(cut), ZAMPDF_ERR_FORMAT);
    EXPECT_EQ(cut, stored.substr(0, stored.size() - 1)) << "the bytes are left as they were";
    // A last block whose padding is not valid.
    stored[stored.size() - 17] ^= 0x55;
    const FileReader damaged = store(stored);
    EXPECT_EQ(cipher.plainLength(damaged, kOffset, static_cast<int32_t>(stored.size()), &plain), ZAMPDF_ERR_FORMAT);
    EXPECT_EQ(cipher.decryptWhole(stored), ZAMPDF_ERR_FORMAT);
}

}  // namespace
