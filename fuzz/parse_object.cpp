// Fuzzes the object parser over arbitrary bytes: objects read one after another from memory, and
// objects loaded by number from the same bytes presented as a file through a host I/O table,
// with a cross-reference map pointing at every "N G obj" header found in them.
// The first byte chooses the depth of reference replacement (-1 to 2) and one more map entry.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pdf/PdfDataBuffer.h"
#include "pdf/PdfFileBuffer.h"
#include "pdf/PdfObjects.h"
#include "pdf/PdfStringValue.h"
#include "pdf/PdfObjectsParser.h"
#include "pdf/PdfDocument.h"
#include "fuzz/ByteFile.h"
#include "zampdf.h"

namespace {

bool IsSpace(uint8_t c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == 0; }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Every "N G obj" header: the map entry of N points at N's first digit.
void MapObjectHeaders(const uint8_t* data, size_t size, PdfXref& xref) {
    for (size_t i = 0; i + 3 <= size && xref.size() < 256; ++i) {
        if (std::memcmp(data + i, "obj", 3) != 0) continue;
        size_t j = i;
        while (j > 0 && IsSpace(data[j - 1])) --j;
        size_t generationEnd = j;
        while (j > 0 && IsDigit(data[j - 1])) --j;
        if (j == generationEnd) continue;
        size_t numberEnd = j;
        while (j > 0 && IsSpace(data[j - 1])) --j;
        if (j == numberEnd) continue;
        numberEnd = j;
        while (j > 0 && IsDigit(data[j - 1]) && numberEnd - j < 9) --j;
        if (j == numberEnd) continue;
        int32_t number = 0;
        for (size_t k = j; k < numberEnd; ++k) number = number * 10 + (data[k] - '0');
        xref.entry(number) = static_cast<int32_t>(j);
    }
}

// Uses what the reading code uses: typed getters, lookups, decoded strings, clones, stream data.
void Exercise(PdfObject* object, PdfFile& file, int budget = 4096) {
    if (!object || budget <= 0) return;
    int32_t number = 0, flag = 0;
    std::string text;
    getInt(object, number);
    getBool(object, flag);
    getName(object, text);
    switch (object->getType()) {
    case kPdfTypeString:
        StringBytes(*static_cast<PdfString*>(object));
        break;
    case kPdfTypeArray: {
        auto array = static_cast<PdfArray*>(object);
        for (size_t i = 0; i < array->getSize() && i < 64; ++i) Exercise(array->getAt(i), file, budget / 2);
        break;
    }
    case kPdfTypeStream:
        static_cast<PdfStream*>(object)->loadData(file);
        // fall through
    case kPdfTypeDictionary: {
        auto dictionary = static_cast<PdfDictionary*>(object);
        dictionary->getInt("/Length", number);
        dictionary->getName("/Type", text);
        for (size_t i = 0; i < dictionary->getSize() && i < 64; ++i) {
            Exercise(dictionary->getAt(i)->getValue(), file, budget / 2);
        }
        break;
    }
    default:
        break;
    }
    object->clone();  // the copy is released at once
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 0x7FFFFFFF) return 0;
    const uint8_t control = data[0];
    ++data;
    --size;
    IOFuncs table = bytefile::Table(data, size);
    PdfDocument document(&table);
    document.file().setHandle(1);
    MapObjectHeaders(data, size, document.xref());
    if (size) document.xref().entry(control >> 2) = static_cast<int32_t>((control * 31u) % size);
    const int32_t depth = (control & 3) - 1;

    {
        PdfObjectsParser parser(&document);
        parser.setDepth(depth);
        parser.setBuffer(new PdfDataBuffer(data, static_cast<uint32_t>(size), 0));
        int32_t last = -1;
        for (int i = 0; i < 16; ++i) {
            PdfObject* object = parser.parseObject();
            Exercise(object, document.file());
            const int32_t position = parser.getBuffer()->getPosition();
            if (object->getType() == kPdfTypeNull || position == last) break;
            last = position;
        }
    }
    {
        PdfObjectsParser parser(&document);
        parser.setDepth(depth);
        int count = 0;
        for (const auto& entry : document.xref().entries()) {
            if (++count > 16) break;
            Exercise(parser.resolve(entry.first), document.file());
        }
        parser.clearStore();
        // An object read at a known file position, as the trailer is.
        parser.setBuffer(new PdfFileBuffer(&document.file(), static_cast<int32_t>(control)));
        Exercise(parser.parseObject(), document.file());
    }
    return 0;
}
