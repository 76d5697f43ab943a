// The header of an object stream (/Type /ObjStm, PDF 1.5): its decoded data begins with /N
// pairs of integers, an object number and the object's offset counted from /First, the byte
// where the first object starts; the objects follow without "obj" and "endobj".
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class PdfDictionary;

// Objects one object stream may hold: far more than any writer puts into one (qpdf and
// Ghostscript write at most a few hundred), few enough that the header of a hostile file
// cannot make us keep millions of entries.
constexpr int32_t kObjectStreamMaxObjects = 1 << 16;

struct ObjectStreamMember {
    int32_t objectNumber;
    int32_t offset;   // from the start of the decoded data: /First plus the stored offset
};

// /N and /First of the stream's dictionary, direct integers. 0, or ZAMPDF_ERR_FORMAT when either is
// absent, not an integer, negative, or /N above kObjectStreamMaxObjects.
int32_t ReadObjectStreamLayout(const PdfDictionary& dictionary, int32_t& count, int32_t& first);

// The count pairs at the start of the decoded data (length bytes). 0, or ZAMPDF_ERR_FORMAT when
// first lies beyond the data, the bytes before first do not begin with count pairs of decimal
// integers separated by whitespace, an object number is not between 1 and 2^23 - 1, or an object
// would start outside the data.
int32_t ParseObjectStreamHeader(const uint8_t* data, size_t length, int32_t count, int32_t first,
                                std::vector<ObjectStreamMember>& members);
