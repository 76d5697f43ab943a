#include "writer/OutputText.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "support/Memory.h"
#include "support/IOLayer.h"

int32_t WriteBytes(ZamPdfDoc* document, const void* bytes, int32_t count) {
    return IOWriteAll(document, bytes, count);
}

int32_t WriteText(ZamPdfDoc* document, const char* text) {
    return IOWriteAll(document, text, static_cast<int32_t>(std::strlen(text)));
}

int32_t WriteFormat(ZamPdfDoc* document, const char* format, ...) {
    // Every text of the writer fits here; only a longer one needs memory of its own.
    char local[4096];
    va_list arguments;
    va_start(arguments, format);
    int length = std::vsnprintf(local, sizeof(local), format, arguments);
    va_end(arguments);
    if (length < 0) return ZAMPDF_ERR_FORMAT;
    if (static_cast<size_t>(length) < sizeof(local)) return IOWriteAll(document, local, length);

    auto* text = static_cast<char*>(MemAlloc(static_cast<size_t>(length) + 1, 0));
    if (!text) return ZAMPDF_ERR_MEMORY;
    va_start(arguments, format);
    std::vsnprintf(text, static_cast<size_t>(length) + 1, format, arguments);
    va_end(arguments);
    int32_t result = IOWriteAll(document, text, length);
    MemFree(text);
    return result;
}

namespace {

// An opening parenthesis is balanced when the nesting level it opens comes back to zero later on,
// which is the pairing a reader of the string makes.
bool OpeningIsBalanced(const char* text, size_t at, size_t length) {
    size_t level = 0;
    for (size_t j = at; j < length; ++j) {
        if (text[j] == '(') {
            ++level;
        } else if (text[j] == ')' && --level == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

size_t EscapeLiteralString(const char* text, char* out, size_t size) {
    if (!out || size == 0) return 0;
    size_t length = text ? std::strlen(text) : 0;
    // Opening parentheses that nothing closes: when there are none, every opening one is
    // balanced and no forward scan is needed.
    size_t openLeft = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '(') ++openLeft;
        else if (text[i] == ')' && openLeft) --openLeft;
    }
    // A cut escaped text could end in a lone backslash or lose a closing parenthesis, either of
    // which would run the literal string on; a buffer too small therefore gets the empty text.
    size_t needed = length;
    for (size_t i = 0; i < length; ++i)
        if (text[i] == '\\' || text[i] == '\r' || text[i] == '(' || text[i] == ')') ++needed;
    if (needed >= size) {
        out[0] = '\0';
        return 0;
    }
    size_t used = 0;
    auto put = [&](char c) { out[used++] = c; };
    size_t depth = 0;  // balanced opening parentheses not yet closed
    for (size_t i = 0; i < length; ++i) {
        char c = text[i];
        if (c == '\\') {
            put('\\');
            put('\\');
        } else if (c == '\r') {
            put('\\');
            put('r');
        } else if (c == '(') {
            if (openLeft == 0 || OpeningIsBalanced(text, i, length)) {
                ++depth;
            } else {
                put('\\');
            }
            put('(');
        } else if (c == ')') {
            if (depth) {
                --depth;
            } else {
                put('\\');
            }
            put(')');
        } else {
            put(c);
        }
    }
    out[used] = '\0';
    return used;
}
