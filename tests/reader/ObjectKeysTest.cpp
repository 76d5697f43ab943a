// The keys of objects: RC4 keys as MD5 of the file key and the low bytes of the object's number
// and generation.
#include <gtest/gtest.h>

#include <string>

#include "reader/security/ObjectKeys.h"
#include "support/Md5.h"
#include "testkit/HexDigits.h"

namespace {

using hexdigits::Hex;

TEST(ObjectKeys, Rc4KeysHashTheLowBytesOfNumberAndGeneration) {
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
