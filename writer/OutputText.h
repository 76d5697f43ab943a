// Text and bytes appended to the document's file at its tracked position, and the literal-string
// form of the information values.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handle/ZamPdfDoc.h"

int32_t WriteBytes(ZamPdfDoc* document, const void* bytes, int32_t count);
int32_t WriteText(ZamPdfDoc* document, const char* text);
// printf-style; the text is written with one IOWriteAll. ZAMPDF_ERR_MEMORY when a long text finds
// no memory.
int32_t WriteFormat(ZamPdfDoc* document, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The text as the inside of a PDF literal string "( ... )": a backslash becomes "\\", a carriage
// return "\r", and a parenthesis without its partner is preceded by a backslash. Balanced
// parentheses, line feeds and every other byte stay as they are, so a plain text is unchanged.
// The output and its NUL need a size of at most 2 * strlen(text) + 1; a smaller buffer that cannot
// hold the whole escaped text receives the empty text. Returns the length written.
size_t EscapeLiteralString(const char* text, char* out, size_t size);
