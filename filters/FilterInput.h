// The encoded bytes a decoder of the stream pipeline reads: a range of a file, read in windows
// of at most kFilterWindowSize bytes and decrypted as they arrive (the cipher is the first stage
// of a chain over a file), bytes in memory, held all at once, or what an earlier decoder of the
// chain writes, window by window. Either way a decoder sees the bytes held and not yet consumed,
// and consuming them counts down the bytes left, so a caller can tell how many encoded bytes a
// call used. The input is plain data: zero is a valid empty input, and it can live in memory that
// is allocated and cleared without construction.
#pragma once

#include <cstdint>

#include "support/FileReader.h"
#include "support/ObjectCipher.h"

constexpr int32_t kFilterWindowSize = 512;

// Writes at most capacity bytes of an earlier decoder's output: the count written, 0 at the end
// of its data, or a negative error.
using FilterPullFn = int32_t (*)(void* context, uint8_t* bytes, int32_t capacity);

class FilterInput {
public:
    // length bytes of file from offset on; cipher (null: stored bytes as they are), started on
    // the range, sees every byte read in order. The cipher must stay until the input is done.
    void startFile(const FileReader& file, int32_t offset, int32_t length, ObjectCipher* cipher);
    // length bytes at bytes, which must stay until the input is done.
    void startMemory(const uint8_t* bytes, int32_t length);
    // The output of an earlier decoder, pulled a window at a time; its length is not known before
    // its end, so remaining() counts down from a bound no stream reaches.
    void startPull(FilterPullFn pull, void* context);

    // 1 when bytes are held, 0 at the end of the encoded bytes, or a negative error of reading or
    // decrypting the file or of the earlier decoder (nothing is then held, and the next call
    // reads the same window again).
    int32_t refill();
    // The next byte: 1, 0 at the end, or the error of refill.
    int32_t nextByte(uint8_t* byte) {
        if (m_next == m_held) {
            int32_t status = refill();
            if (status <= 0) return status;
        }
        *byte = m_bytes[m_next++];
        --m_remaining;
        return 1;
    }
    const uint8_t* heldBytes() const { return m_bytes + m_next; }
    int32_t heldCount() const { return m_held - m_next; }
    void consume(int32_t count) {
        m_next += count;
        m_remaining -= count;
    }
    // Up to count bytes as they are stored (decrypted): the held bytes first, then straight from
    // the file or the memory into output, never more than remain. The count given, or a negative
    // error of reading or decrypting (nothing is then consumed).
    int32_t read(uint8_t* output, int32_t count);
    // The end of the data (an end marker): nothing more is read.
    void end() {
        m_remaining = 0;
        m_next = m_held = 0;
    }

    // Encoded bytes not consumed yet, those held included.
    int32_t remaining() const { return m_remaining; }
    // Where the next window is read from: a file offset, or an index into the memory.
    int32_t position() const { return m_position; }

private:
    FileReader m_file;
    const uint8_t* m_memory;  // null: the file or the earlier decoder
    const uint8_t* m_bytes;   // the window, or the memory
    int32_t m_position;
    int32_t m_remaining;
    int32_t m_next;           // m_bytes[m_next, m_held) held and not consumed
    int32_t m_held;
    ObjectCipher* m_cipher;
    FilterPullFn m_pull;      // non-null: the earlier decoder
    void* m_pullContext;
    uint8_t m_window[kFilterWindowSize];
};

// The stored bytes themselves, for data whose encoding the reader leaves in place.
class CopyDecoder {
public:
    int32_t decode(FilterInput& input, uint8_t* output, int32_t capacity) { return input.read(output, capacity); }
    int32_t pending() const { return 0; }
};

// Runs decoder over length bytes in memory into at most capacity bytes: the memory form of a
// streaming decoder. *produced (when given) is the count written, also when the decoder fails.
// 0 or the decoder's error.
template <typename Decoder>
int32_t DecodeMemory(Decoder& decoder, const uint8_t* input, int32_t length, uint8_t* output, int32_t capacity,
                     int32_t* produced) {
    FilterInput source{};
    source.startMemory(input, length);
    int32_t written = 0, result = 0;
    while (written < capacity) {
        int32_t count = decoder.decode(source, output + written, capacity - written);
        if (count < 0) {
            result = count;
            break;
        }
        if (count == 0) break;
        written += count;
    }
    if (produced) *produced = written;
    return result;
}
