// The standard security handler's MD5 revisions: file keys checked against what qpdf derives for
// files it encrypted with an empty user password, the check against /U, and the padding of a
// password.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/security/StandardSecurity.h"
#include "zampdf.h"
#include "testkit/HexDigits.h"

namespace {

using hexdigits::Hex;
using hexdigits::Bytes;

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

// A password enters the key as its first 32 bytes completed by the padding: the padding itself
// (or anything longer that starts with it) is the empty password.
TEST(StandardSecurity, PasswordsArePaddedToThirtyTwoBytes) {
    const std::string padding(reinterpret_cast<const char*>(kPasswordPadding), 32);
    for (StandardSecurityValues values : {QpdfRevision2(), QpdfRevision3()}) {
        uint8_t empty[kMaxFileKeyLength], padded[kMaxFileKeyLength], longer[kMaxFileKeyLength];
        ComputeFileKey(values, empty);
        ComputeFileKey(values, padded, padding);
        ComputeFileKey(values, longer, padding + "more");
        EXPECT_EQ(Hex(padded, 16), Hex(empty, 16)) << values.revision;
        EXPECT_EQ(Hex(longer, 16), Hex(empty, 16)) << values.revision;
        uint8_t other[kMaxFileKeyLength];
        ComputeFileKey(values, other, "secret");
        EXPECT_NE(Hex(other, 16), Hex(empty, 16)) << values.revision;
        EXPECT_FALSE(UserKeyVerifies(values, other)) << values.revision;
        // The one entry for every revision: the empty password opens these files, another does not.
        uint8_t key[kAes256KeyLength];
        size_t keyLength = 0;
        EXPECT_EQ(ComputeUserFileKey(values, std::string(), key, keyLength), 0);
        EXPECT_EQ(keyLength, static_cast<size_t>(values.revision == 2 ? 5 : 16));
        EXPECT_EQ(Hex(key, keyLength), Hex(empty, keyLength));
        EXPECT_EQ(ComputeUserFileKey(values, "secret", key, keyLength), ZAMPDF_ERR_ENCRYPTED);
    }
}

}  // namespace
