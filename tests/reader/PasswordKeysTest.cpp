// File keys of user and owner passwords for every revision, against what pikepdf (qpdf) derives
// for files `qpdf --encrypt u1 o1` wrote (R2 40-bit, R3 128-bit RC4, R4 AES-128, R6 AES-256, and
// R6 with the passwords "é€ü" and "ñø"); the R6 hash against a Python implementation over hashlib.
#include <gtest/gtest.h>

#include <string>

#include "reader/security/AesKeys.h"
#include "reader/security/StandardSecurity.h"
#include "testkit/HexDigits.h"
#include "zampdf.h"

namespace {

using hexdigits::Bytes;
using hexdigits::Hex;

struct EncryptedFile {
    const char* name;
    int32_t revision;
    int32_t keyLength;
    const char* owner;
    const char* user;
    const char* id;
    const char* userKey;   // /UE
    const char* ownerKey;  // /OE
    const char* perms;
    const char* userPassword;
    const char* ownerPassword;
    const char* fileKey;
};

const EncryptedFile kFiles[] = {
    {"R2 40-bit", 2, 5, "c6ffd1078f62878bdc0262083006181690ea14eee7431bf2c7beb4c542c4b8fd",
     "4830e52e963c688dae4a544c2f64433e9ee73deca409c9a67e01f47d34ee3644", "4b076099580c6f8b44d2d25cc95ba9b0", "", "", "",
     "u1", "o1", "4798491a80"},
    {"R3 128-bit RC4", 3, 16, "21509ea971b71b91cc59614bb095626b99a4bab504b598eac62f5febbcb6e41e",
     "97896e1d8935558f1137d5865dd0fbec0122456a91bae5134273a6db134c87c4", "68a5f9bfe9e79618e4f8f31696767334", "", "", "",
     "u1", "o1", "0f03871fdb509731ea2bde0c5bb3640c"},
    {"R4 AES-128", 4, 16, "21509ea971b71b91cc59614bb095626b99a4bab504b598eac62f5febbcb6e41e",
     "c714688ee3da5652b8591c54a176049e0122456a91bae5134273a6db134c87c4", "358812aa5d143a0397a7e1f92e9b92e7", "", "", "",
     "u1", "o1", "5225b5e33fa4af62da882b8d4d11e545"},
    {"R6 AES-256", 6, 32,
     "a6f18082a94c2a5a5e51510f5ce90166d73ea055cb8ca2b37689fb90cb8d43c7f400721c0a37cff9af9de1dfa0610501",
     "bd7dc69f4e284fb4ee9fb22f76d73c0e90eec4ba82a495c562d70b9774540fa2df7cd15708bdd3690e26387140a8289a",
     "c2d607cd240ccd7339f767e63d6c14f1", "4baac3a76685c92fcd95518cee572da5ebd02c4081529eccc33bc5d93f4cdbc4",
     "69f2cc866559ff640acffcb9686cd706adc07c2984cdf2c121a4db53942d0b25", "b686c7216f1c98cb27f6bdb9779535d1", "u1", "o1",
     "028808f5f3df7c989ff6016bc17d6a32599fdc0d1a603420048d15e0e4dc47e3"},
    {"R6 AES-256, passwords beyond ASCII", 6, 32,
     "e2b80a20ea771babda8ceeecbec0e7c70aa8a4cee3cf4127f262664fc722faca943170f296c5c809fb3acc8fc07b103e",
     "44ee6a24da91eb183504f62f05436db2d5a5f9c7df3bc876a9b4a7cca7819e4f7bdcc4be910c16d46adf501a167d9764",
     "4e439ddc3d5ec198a5e60ee6d4efc5cb", "8928dd8bf6a560fbde914c956a13c1b375873244e8393261b975cc733e562c7e",
     "3897750acc8d296799907dcad0e61ac5085d77f46f38bc434e9923686c997f88", "af21adaff938363cd8d03d3b20ce330a",
     "\xC3\xA9\xE2\x82\xAC\xC3\xBC", "\xC3\xB1\xC3\xB8", "2e7de6ff8a9804f4bbeaefe727beca269afe81b36a8f934142452810e42ca606"},
};

StandardSecurityValues ValuesOf(const EncryptedFile& file) {
    StandardSecurityValues values;
    values.revision = file.revision;
    values.keyLength = file.keyLength;
    values.ownerEntry = Bytes(file.owner);
    values.userEntry = Bytes(file.user);
    values.permissions = -4;
    values.documentId = Bytes(file.id);
    values.userKeyEntry = Bytes(file.userKey);
    values.ownerKeyEntry = Bytes(file.ownerKey);
    values.permsEntry = Bytes(file.perms);
    return values;
}

TEST(PasswordKeys, UserAndOwnerPasswordsGiveTheFileKeyOfEveryRevision) {
    for (const EncryptedFile& file : kFiles) {
        const StandardSecurityValues values = ValuesOf(file);
        uint8_t key[kAes256KeyLength];
        size_t keyLength = 0;
        ASSERT_EQ(ComputeUserFileKey(values, file.userPassword, key, keyLength), 0) << file.name;
        EXPECT_EQ(Hex(key, keyLength), file.fileKey) << file.name;
        keyLength = 0;
        ASSERT_EQ(ComputeOwnerFileKey(values, file.ownerPassword, key, keyLength), 0) << file.name;
        EXPECT_EQ(Hex(key, keyLength), file.fileKey) << file.name;
    }
}

TEST(PasswordKeys, APasswordOpensOnlyInItsOwnPlace) {
    for (const EncryptedFile& file : kFiles) {
        const StandardSecurityValues values = ValuesOf(file);
        uint8_t key[kAes256KeyLength];
        size_t keyLength = 0;
        EXPECT_EQ(ComputeUserFileKey(values, file.ownerPassword, key, keyLength), ZAMPDF_ERR_ENCRYPTED) << file.name;
        EXPECT_EQ(ComputeOwnerFileKey(values, file.userPassword, key, keyLength), ZAMPDF_ERR_ENCRYPTED) << file.name;
        EXPECT_EQ(ComputeUserFileKey(values, "", key, keyLength), ZAMPDF_ERR_ENCRYPTED) << file.name;
        EXPECT_EQ(ComputeOwnerFileKey(values, "", key, keyLength), ZAMPDF_ERR_ENCRYPTED) << file.name;
        // One byte more or less is another password.
        const std::string longer = std::string(file.userPassword) + "x";
        EXPECT_EQ(ComputeUserFileKey(values, longer, key, keyLength), ZAMPDF_ERR_ENCRYPTED) << file.name;
        const std::string shorter = std::string(file.ownerPassword).substr(1);
        EXPECT_EQ(ComputeOwnerFileKey(values, shorter, key, keyLength), ZAMPDF_ERR_ENCRYPTED) << file.name;
    }
}

// pikepdf gives back the user password of a file opened with its owner password for the MD5
// revisions: /O holds it padded.
TEST(PasswordKeys, OwnerPasswordRecoversThePaddedUserPassword) {
    for (const EncryptedFile& file : kFiles) {
        if (file.revision > 4) continue;
        uint8_t user[32];
        OwnerPasswordToUser(ValuesOf(file), file.ownerPassword, user);
        uint8_t padded[32];
        PadPassword(file.userPassword, padded);
        EXPECT_EQ(Hex(user, 32), Hex(padded, 32)) << file.name;
    }
}

// An R6 owner check without /OE cannot give a key, while the user password still opens.
TEST(PasswordKeys, AnR6FileWithoutOwnerKeyEntryOpensWithTheUserPasswordOnly) {
    StandardSecurityValues values = ValuesOf(kFiles[3]);
    values.ownerKeyEntry.clear();
    uint8_t key[kAes256KeyLength];
    size_t keyLength = 0;
    EXPECT_EQ(ComputeOwnerFileKey(values, "o1", key, keyLength), ZAMPDF_ERR_ENCRYPTED);
    EXPECT_EQ(ComputeUserFileKey(values, "u1", key, keyLength), 0);
}

// Algorithm 2.B over hashlib and the AES-128 of Python's cryptography package: salt 01..08, the
// extra data of an owner check 00..2f.
TEST(PasswordKeys, RevisionSixHashOfAPasswordMatchesAnIndependentImplementation) {
    const struct {
        std::string password;
        const char* plain;
        const char* withExtra;
    } cases[] = {
        {"p\xC3\xA4ssw\xC3\xB6rd", "6d96d9ab0a3a4b2d883b3dda262907e6f5f8b5be113dd1bd9385124e23ce5893",
         "e6c257947de6b56d6d56b2493be07741851e77c2bccf708eac49c82ab02d5a27"},
        {"u1", "28582f7729628e99024a4dc644203ffe0f507f982ff6ae9b4c2fe0294a1a81bc",
         "1f71558da1fc198351957069cf1962ca92e51bfa7c69dd3720822173a2315560"},
        {"\xC3\xA9\xE2\x82\xAC\xC3\xBC", "c606779b542412f4def0dc0ba86ad25008baea09c95ee9f6038d9b0bb76743f4",
         "2138b3bc030a66d0f83fbc79fd0c2e5eff7c67a49c24ba2cb83ece669d6fa5ad"},
    };
    const uint8_t salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t extra[48];
    for (int i = 0; i < 48; ++i) extra[i] = static_cast<uint8_t>(i);
    for (const auto& c : cases) {
        const uint8_t* password = reinterpret_cast<const uint8_t*>(c.password.data());
        uint8_t hash[32];
        ASSERT_TRUE(ComputeHardenedHash(6, password, c.password.size(), salt, nullptr, 0, hash));
        EXPECT_EQ(Hex(hash, 32), c.plain) << c.password;
        ASSERT_TRUE(ComputeHardenedHash(6, password, c.password.size(), salt, extra, 48, hash));
        EXPECT_EQ(Hex(hash, 32), c.withExtra) << c.password;
    }
}

}  // namespace
