#include "support/Md5.h"

#include <cstring>

namespace {

// Per-round shift amounts and the sine-derived constants T[i] = floor(2^32 * |sin(i + 1)|).
constexpr uint8_t kShifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
constexpr uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

inline uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// One 64-byte block: the message words are little-endian.
void Transform(uint32_t state[4], const uint8_t block[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = uint32_t{block[i * 4]} | uint32_t{block[i * 4 + 1]} << 8 | uint32_t{block[i * 4 + 2]} << 16 |
               uint32_t{block[i * 4 + 3]} << 24;
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (b & d) | (c & ~d);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        uint32_t rotated = RotateLeft(a + f + kSines[i] + x[g], kShifts[i]);
        a = d;
        d = c;
        c = b;
        b = b + rotated;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace

void Md5Init(Md5Context* context) {
    context->state[0] = 0x67452301;
    context->state[1] = 0xefcdab89;
    context->state[2] = 0x98badcfe;
    context->state[3] = 0x10325476;
    context->count[0] = context->count[1] = 0;
    std::memset(context->buffer, 0, sizeof(context->buffer));
}

void Md5Update(Md5Context* context, const void* data, size_t length) {
    const auto* input = static_cast<const uint8_t*>(data);
    size_t held = (context->count[0] >> 3) & 63;
    // The bit count is kept modulo 2^64, as the padding records it.
    uint64_t bits = (uint64_t{context->count[1]} << 32 | context->count[0]) + (uint64_t{length} << 3);
    context->count[0] = static_cast<uint32_t>(bits);
    context->count[1] = static_cast<uint32_t>(bits >> 32);
    while (length > 0) {
        size_t take = 64 - held < length ? 64 - held : length;
        if (held == 0 && length >= 64) {
            Transform(context->state, input);
            take = 64;
        } else {
            std::memcpy(context->buffer + held, input, take);
            held += take;
            if (held == 64) {
                Transform(context->state, context->buffer);
                held = 0;
            }
        }
        input += take;
        length -= take;
    }
}

void Md5Final(Md5Context* context, uint8_t digest[16]) {
    uint8_t lengthBytes[8];
    for (int i = 0; i < 4; ++i) {
        lengthBytes[i] = static_cast<uint8_t>(context->count[0] >> (8 * i));
        lengthBytes[4 + i] = static_cast<uint8_t>(context->count[1] >> (8 * i));
    }
    // One 0x80 byte, then zeros up to 56 bytes modulo 64, then the bit count.
    static const uint8_t kPadding[64] = {0x80};
    size_t held = (context->count[0] >> 3) & 63;
    size_t padLength = held < 56 ? 56 - held : 120 - held;
    Md5Update(context, kPadding, padLength);
    Md5Update(context, lengthBytes, 8);
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k) digest[i * 4 + k] = static_cast<uint8_t>(context->state[i] >> (8 * k));
    std::memset(context, 0, sizeof(*context));
}

void Md5Digest(const void* data, size_t length, uint8_t digest[16]) {
    Md5Context context;
    Md5Init(&context);
    Md5Update(&context, data, length);
    Md5Final(&context, digest);
}
