#include "pdf/PdfTokenizer.h"

#include <cstring>

#include "support/Assert.h"

namespace {

// What a token costs against the work limit beyond its bytes.
constexpr uint64_t kTokenCost = 8;

}  // namespace

// The six whitespace bytes: NUL, TAB, LF, FF, CR and space.
const bool PdfTokenizer::kWhitespace[256] = {
    true, false, false, false, false, false, false, false, false, true, true, false, true, true, false, false,
    false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false,
    true};

// The nine delimiters ( ) / < > [ ] { }.
const bool PdfTokenizer::kDelimiter[256] = {
    // 0x00 to 0x1F
    false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false,
    false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false,
    // 0x20 to 0x3F: ( at 0x28, ) at 0x29, / at 0x2F, < at 0x3C, > at 0x3E
    false, false, false, false, false, false, false, false, true, true, false, false, false, false, false, true,
    false, false, false, false, false, false, false, false, false, false, false, false, true, false, true, false,
    // 0x40 to 0x5F: [ at 0x5B, ] at 0x5D
    false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false,
    false, false, false, false, false, false, false, false, false, false, false, true, false, true, false, false,
    // 0x60 to 0x7F: { at 0x7B, } at 0x7D
    false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false,
    false, false, false, false, false, false, false, false, false, false, false, true, false, true, false, false};

PdfTokenizer::PdfTokenizer(const PdfTokenizer& other) : m_token(other.m_token), m_kind(other.m_kind) {}

PdfTokenizer::~PdfTokenizer() = default;

PdfBuffer* PdfTokenizer::getBuffer() const {
    ZAM_ASSERT(m_buffer);
    return m_buffer.get();
}

void PdfTokenizer::setBuffer(PdfBuffer* buffer) {
    if (buffer == m_buffer.get()) return;
    m_buffer.reset(buffer);
    m_inputUsedUp = false;
}

bool PdfTokenizer::skipWhitespaceSlowly(PdfBufferIterator& it) {
    while (!atEnd(it) && isWhitespace(*it)) ++it;
    return !atEnd(it);
}

bool PdfTokenizer::skipRegularSlowly(PdfBufferIterator& it) {
    while (!atEnd(it) && !isWhitespace(*it) && !isDelimiter(*it)) ++it;
    return !atEnd(it);
}

bool PdfTokenizer::skipToWhitespaceSlowly(PdfBufferIterator& it) {
    while (!atEnd(it) && !isWhitespace(*it)) ++it;
    return !atEnd(it);
}

bool PdfTokenizer::skipComment(PdfBufferIterator& it) const {
    while (!atEnd(it) && *it != '\r' && *it != '\n') ++it;
    return !atEnd(it);
}

bool PdfTokenizer::readRegular(PdfBufferIterator& it) const {
    if (!skipWhitespace(it)) return false;
    while (!atEnd(it) && !isWhitespace(*it) && !isDelimiter(*it)) ++it;
    return !atEnd(it);
}

bool PdfTokenizer::nextToken() {
    PdfBuffer* buffer = getBuffer();
    if (m_inputUsedUp) return false;
    PdfBufferIterator it = buffer->begin();
    if (!skipWhitespace(it)) return false;
    // One comment only: a second comment line right behind it reads as a regular token.
    if (isCommentStart(*it) && (!skipComment(it) || !skipWhitespace(it))) return false;
    // The whitespace and comment before the token are consumed with it, in one step, where the
    // token leaves a byte behind it; every other way out consumes them first.
    const uint32_t skipped = it.index();
    auto consumeSkipped = [&] { return skipped == 0 || buffer->consume(skipped) == 0; };
    const PdfBufferIterator start = it;

    m_token.clear();
    m_kind = kPdfTokenNone;
    int32_t kind = kPdfTokenNone;
    const uint8_t first = *it;
    if (!isDelimiter(first)) {
        if (!skipRegular(it)) {
            // The regular bytes up to the end of the input: it stands at the end now, so their
            // count is what the buffer holds.
            if (!consumeSkipped()) return false;
            uint32_t length = 0;
            while (buffer->has(length)) ++length;
            buffer->copy(m_token, length);
            return false;
        }
        buffer->appendRange(m_token, start, it);
        kind = kPdfTokenRegular;
    } else {
        m_token.push_back(static_cast<char>(first));
        ++it;
        if (atEnd(it)) {
            m_token.clear();
            consumeSkipped();
            return false;
        }
        switch (first) {
        case '(':
        case ')':
            kind = kPdfTokenString;
            break;
        case '/':
            kind = kPdfTokenName;
            break;
        case '<':
        case '>':
            if (*it == first) {
                m_token.push_back(static_cast<char>(first));
                ++it;
                kind = kPdfTokenDictionary;
            } else {
                kind = kPdfTokenString;
            }
            break;
        case '[':
        case ']':
            kind = kPdfTokenArray;
            break;
        default:  // '{' and '}'
            m_token.clear();
            consumeSkipped();
            return false;
        }
    }
    // A token must leave a byte behind it: consuming the last byte of the input fails.
    const uint32_t length = static_cast<uint32_t>(m_token.size());
    const bool behind = it.onByte();
    if (!spendWork(skipped + length + kTokenCost)) {
        consumeSkipped();
        m_token.clear();
        return false;
    }
    const bool consumed = behind ? buffer->consume(skipped + length) == 0
                                 : consumeSkipped() && buffer->consume(length) == 0;
    if (!consumed) {
        m_token.clear();
        return false;
    }
    m_kind = kind;
    return true;
}

const char* FindText(const char* data, size_t length, const char* text) {
    const size_t textLength = std::strlen(text);
    if (textLength == 0) return data;
    if (!data) return nullptr;
    const char* p = data;
    const char* const end = data + length;
    while (p < end) {
        p = static_cast<const char*>(std::memchr(p, text[0], static_cast<size_t>(end - p)));
        if (!p) return nullptr;
        if (static_cast<size_t>(end - p) >= textLength && std::memcmp(p, text, textLength) == 0) return p;
        ++p;
    }
    return nullptr;
}
