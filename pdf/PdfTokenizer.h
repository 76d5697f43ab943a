// The tokenizer: splits the bytes of a buffer into PDF tokens, consuming the buffer as it goes,
// so that the buffer's position always tells where the unread input starts. Strings and names
// are delivered by their first character only; their bodies are read by the object parser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "pdf/PdfBuffer.h"

enum PdfTokenKind : int32_t {
    kPdfTokenNone = 0,        // nothing read yet, or reading the last token failed
    kPdfTokenRegular = 1,     // a number or a keyword
    kPdfTokenString = 2,      // "(" "<" or a stray ")" ">"
    kPdfTokenName = 3,        // "/"
    kPdfTokenArray = 4,       // "[" or "]"
    kPdfTokenDictionary = 5   // "<<" or ">>"
};

class PdfTokenizer {
public:
    PdfTokenizer() = default;
    // Token and kind are copied; the copy has no buffer.
    PdfTokenizer(const PdfTokenizer& other);
    PdfTokenizer& operator=(const PdfTokenizer&) = delete;
    virtual ~PdfTokenizer();

    // The input; asserts that one is set.
    virtual PdfBuffer* getBuffer() const;
    // Destroys the current buffer and takes ownership of the new one.
    void setBuffer(PdfBuffer* buffer);
    // The current buffer, or null.
    PdfBuffer* currentBuffer() const { return m_buffer.get(); }

    // Reads the next token and consumes it with the whitespace and the one comment before it.
    // False at the end of the input or on input that cannot be tokenized: "{", "}", a delimiter
    // or a token with no byte behind it. A regular token cut by the end of the input is left in
    // getToken (kind 0), so that a keyword ending the input can still be recognised.
    bool nextToken();
    const std::string& getToken() const { return m_token; }
    int32_t getKind() const { return m_kind; }

    // Space, LF, CR, TAB, FF and NUL.
    static bool isWhitespace(uint8_t c) { return kWhitespace[c]; }
    // ( ) < > [ ] { } and /. The percent sign is not among them: it starts a comment only where
    // a token would begin.
    static bool isDelimiter(uint8_t c) { return kDelimiter[c]; }
    static bool isCommentStart(uint8_t c) { return c == '%'; }

    // Look-ahead over an iterator of this tokenizer's buffer: each moves only the iterator,
    // consumes nothing and returns false when the input ends first.
    bool skipWhitespace(PdfBufferIterator& it) const {
        // Over the bytes the buffer holds first; the iterator takes over at their last byte,
        // where stepping on refills.
        PdfBuffer* buffer = it.buffer();
        const uint8_t* held = buffer->heldFront();
        const uint32_t count = buffer->heldCount();
        uint32_t i = it.index();
        if (i < count) {
            while (i < count && isWhitespace(held[i])) ++i;
            if (i < count) {
                it.moveTo(i);
                return true;
            }
            it.moveTo(count - 1);
        }
        return skipWhitespaceSlowly(it);
    }
    // To the next whitespace byte; delimiters do not stop it.
    bool skipToWhitespace(PdfBufferIterator& it) const {
        PdfBuffer* buffer = it.buffer();
        const uint8_t* held = buffer->heldFront();
        const uint32_t count = buffer->heldCount();
        uint32_t i = it.index();
        if (i < count) {
            while (i < count && !isWhitespace(held[i])) ++i;
            if (i < count) {
                it.moveTo(i);
                return true;
            }
            it.moveTo(count - 1);
        }
        return skipToWhitespaceSlowly(it);
    }
    // To the next CR or LF.
    bool skipComment(PdfBufferIterator& it) const;
    // Over whitespace, then to the next whitespace or delimiter byte.
    bool readRegular(PdfBufferIterator& it) const;

    // True when the iterator stands at the end or on a byte its buffer does not hold.
    static bool atEnd(const PdfBufferIterator& it) { return !it.onByte(); }

    // Whether the last byte of the input closed an object: a memory buffer cannot consume it, so
    // it is still held, but nothing is left to read until the next setBuffer.
    bool inputUsedUp() const { return m_inputUsedUp; }

protected:
    void setInputUsedUp() { m_inputUsedUp = true; }
    // For a buffer that starts again on new input, as setBuffer does for a new one.
    void clearInputUsedUp() { m_inputUsedUp = false; }
    // Counts work against the limit of the object being loaded (no limit while none is set);
    // false once the limit is used up.
    bool spendWork(uint64_t cost) {
        if (!m_workLeft) return true;
        if (*m_workLeft < cost) {
            *m_workLeft = 0;
            return false;
        }
        *m_workLeft -= cost;
        return true;
    }
    // Over the bytes of a regular token, to the next whitespace or delimiter byte; false when
    // the input ends first.
    static bool skipRegular(PdfBufferIterator& it) {
        PdfBuffer* buffer = it.buffer();
        const uint8_t* held = buffer->heldFront();
        const uint32_t count = buffer->heldCount();
        uint32_t i = it.index();
        if (i < count) {
            while (i < count && !isWhitespace(held[i]) && !isDelimiter(held[i])) ++i;
            if (i < count) {
                it.moveTo(i);
                return true;
            }
            it.moveTo(count - 1);
        }
        return skipRegularSlowly(it);
    }
    // Remaining work of the current top-level load, shared with the parsers it spawns.
    uint64_t* m_workLeft = nullptr;

private:
    static bool skipWhitespaceSlowly(PdfBufferIterator& it);
    static bool skipRegularSlowly(PdfBufferIterator& it);
    static bool skipToWhitespaceSlowly(PdfBufferIterator& it);

    static const bool kWhitespace[256];
    static const bool kDelimiter[256];

    std::string m_token;
    int32_t m_kind = kPdfTokenNone;
    std::unique_ptr<PdfBuffer> m_buffer;
    bool m_inputUsedUp = false;
};

// The first occurrence of the NUL-terminated text lying wholly inside the bytes, or null.
const char* FindText(const char* data, size_t length, const char* text);
