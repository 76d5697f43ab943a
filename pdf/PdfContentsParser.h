// Finds the first inline image (BI ... ID ... EI) in the bytes of a content stream and turns it
// into an image stream, so that the image reader treats it like an image XObject. Drawing
// operators are not interpreted: a byte search locates BI and EI, and only the inline
// dictionary goes through the object parser.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pdf/PdfObjectsParser.h"

class PdfStream;

class PdfContentsParser : public PdfObjectsParser {
public:
    explicit PdfContentsParser(PdfDocument* document) : PdfObjectsParser(document) {}
    ~PdfContentsParser() override;

    // content: length bytes of content-stream text; offset: the file offset of its first byte.
    // A new stream owned by the caller (dictionary in the order read, data offset, length, data
    // bytes), or null when no acceptable inline image is found. No exception.
    PdfStream* findInlineImage(const void* content, size_t length, int32_t offset);

    // The index of the first occurrence of the two-byte keyword at or after from whose
    // neighbours are whitespace; the ends of the content count as whitespace. -1 when none.
    static int64_t findKeyword(const uint8_t* content, size_t length, size_t from, const char* keyword);

private:
    bool readInlineDictionary(PdfStream& stream);
    // distance: the bytes from just after ID to the first byte of EI.
    bool readInlineData(PdfStream& stream, uint32_t distance);
};
