#include "pdf/PdfContentsParser.h"

#include <cstring>
#include <memory>
#include <new>

#include "pdf/PdfDataBuffer.h"
#include "pdf/PdfObjects.h"
#include "support/Memory.h"

PdfContentsParser::~PdfContentsParser() = default;

int64_t PdfContentsParser::findKeyword(const uint8_t* content, size_t length, size_t from, const char* keyword) {
    size_t i = from;
    while (i + 1 < length) {
        const void* hit = std::memchr(content + i, keyword[0], length - 1 - i);
        if (!hit) return -1;
        i = static_cast<size_t>(static_cast<const uint8_t*>(hit) - content);
        if (content[i + 1] != static_cast<uint8_t>(keyword[1])) {
            ++i;
            continue;
        }
        const bool before = i == 0 || isWhitespace(content[i - 1]);
        const bool after = i + 2 == length || isWhitespace(content[i + 2]);
        if (before && after) return static_cast<int64_t>(i);
        i += 2;
    }
    return -1;
}

PdfStream* PdfContentsParser::findInlineImage(const void* contentBytes, size_t length, int32_t offset) {
    const uint8_t* content = static_cast<const uint8_t*>(contentBytes);
    // Positions inside the content are 32-bit, like the file offsets they stand for.
    if (!content || length > 0xFFFFFFFEu) return nullptr;
    try {
        ScopeGuard scope(*this);
        const int64_t begin = findKeyword(content, length, 0, "BI");
        if (begin < 0) return nullptr;
        const uint32_t afterBegin = static_cast<uint32_t>(begin) + 2;
        const int32_t start = static_cast<int32_t>(static_cast<uint32_t>(offset) + afterBegin);
        setBuffer(new PdfDataBuffer(content + afterBegin, static_cast<uint32_t>(length) - afterBegin, start));

        auto stream = std::make_unique<PdfStream>();
        if (!readInlineDictionary(*stream)) return nullptr;

        const uint32_t afterId = static_cast<uint32_t>(getBuffer()->getPosition()) - static_cast<uint32_t>(offset);
        const int64_t end = findKeyword(content, length, afterId, "EI");
        if (end < 0) return nullptr;
        if (!readInlineData(*stream, static_cast<uint32_t>(end) - afterId)) return nullptr;
        return stream.release();
    } catch (const std::bad_alloc&) {
        MemNoteExhausted();
        return nullptr;
    }
}

bool PdfContentsParser::readInlineDictionary(PdfStream& stream) {
    PdfBuffer* buffer = getBuffer();
    while (true) {
        if (inputUsedUp()) return false;
        PdfBufferIterator it = buffer->begin();
        if (!skipWhitespace(it)) return false;
        if (*it == 'I') {
            PdfBufferIterator next = it;
            ++next;
            // The byte after ID is not examined.
            if (!atEnd(next) && *next == 'D') return buffer->consume(it.index() + 2) == 0;
        }
        std::unique_ptr<PdfObject> key(readObject());
        if (!key || key->getType() != kPdfTypeName) return false;
        std::unique_ptr<PdfObject> value(readObject());
        if (!value) return false;
        stream.add(std::move(key), std::move(value));
    }
}

bool PdfContentsParser::readInlineData(PdfStream& stream, uint32_t distance) {
    // ID is followed by one white-space byte before the data: CR LF counts as one, and so does
    // any other single white-space byte (Ghostscript writes a space). Only the byte after that is
    // data, whatever it is.
    uint32_t endOfLine = 0;
    if (!skipEndOfLine(&endOfLine)) return false;
    PdfBuffer* buffer = getBuffer();
    if (endOfLine == 0) {
        PdfBufferIterator it = buffer->begin();
        if (!atEnd(it) && isWhitespace(*it)) {
            ++it;
            if (atEnd(it) || buffer->consumeTo(it) != 0) return false;
            endOfLine = 1;
        }
    }
    stream.setDataOffset(buffer->getPosition());
    // Without /Length the data runs from its first byte up to EI: the end of line just skipped
    // is not counted again, so the data never reaches into the EI keyword.
    int32_t length = 0;
    if (stream.getInt("/Length", length) != 0) {
        length = static_cast<int32_t>(distance >= endOfLine ? distance - endOfLine : 0);
    }
    if (length < 0) return false;
    stream.setLength(length);
    // Data that would run past the content is not read: the search fails.
    std::string data;
    if (buffer->take(data, static_cast<uint32_t>(length)) != 0) return false;
    stream.setData(std::move(data));
    // EI ending the content is still a token, though no byte follows it: the cut token is kept
    // with kind 0. A failure before any token leaves the last token of the dictionary in place,
    // which must not count.
    if (nextToken()) return true;
    return getKind() == kPdfTokenNone && getToken() == "EI";
}
