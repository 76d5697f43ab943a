#include "reader/XrefLoader.h"

#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "pdf/PdfDataBuffer.h"
#include "pdf/PdfFileBuffer.h"
#include "pdf/PdfNumbers.h"
#include "pdf/PdfObjects.h"
#include "pdf/PdfObjectsParser.h"
#include "pdf/PdfStringValue.h"
#include "pdf/PdfObjectAccess.h"
#include "pdf/PdfDocument.h"
#include "reader/ObjectStreams.h"
#include "reader/SecurityHandler.h"
#include "reader/XrefStreamLoader.h"

namespace {

constexpr int32_t kTailSize = 100;

// A token that is a whole integer (ReadInteger), widened for the sums of the table's numbers.
bool DecimalValue(const std::string& token, int64_t& value) {
    int32_t read = 0;
    if (!ReadInteger(token, read)) return false;
    value = read;
    return true;
}

// The sign and leading digits of a token, as startxref is read: 0 without digits; false beyond
// 32 bits.
bool LeadingDecimal(const std::string& token, int64_t& value) {
    size_t end = token.empty() || (token[0] != '+' && token[0] != '-') ? 0 : 1;
    const size_t digits = end;
    while (end < token.size() && token[end] >= '0' && token[end] <= '9') ++end;
    if (end == digits) {
        value = 0;
        return true;
    }
    return DecimalValue(token.substr(0, end), value);
}

// An entry in the form the format prescribes, read straight from the buffer: whitespace, ten
// digits, a space, five digits, a space and n or f, with a whitespace byte behind it. It reads
// as the three tokens of the entry would and consumes what they would; false, with nothing
// consumed, for any other form (a comment, other spacing, an offset beyond 32 bits), which the
// tokens then read.
bool ReadUsualEntry(PdfBuffer& buffer, int64_t& offset, int64_t& generation, bool& free) {
    constexpr uint32_t kEntryLength = 18;  // up to and including the n or f
    // The entry's line end and the entry itself, read from the bytes held; a few more are pulled
    // in when they run short.
    if (buffer.heldCount() < 2 * (kEntryLength + 2)) buffer.fill();
    const uint8_t* bytes = buffer.heldFront();
    const uint32_t held = buffer.heldCount();
    uint32_t start = 0;
    while (start < held && PdfTokenizer::isWhitespace(bytes[start])) ++start;
    if (held - start < kEntryLength + 1) return false;
    const uint8_t* entry = bytes + start;
    if (!PdfTokenizer::isWhitespace(entry[kEntryLength])) return false;
    if (entry[10] != ' ' || entry[16] != ' ' || (entry[17] != 'n' && entry[17] != 'f')) return false;
    int32_t value = 0;
    int32_t second = 0;
    if (!ReadInteger(reinterpret_cast<const char*>(entry), 10, value, kDigitsOnly)) return false;
    if (!ReadInteger(reinterpret_cast<const char*>(entry) + 11, 5, second, kDigitsOnly)) return false;
    const bool isFree = entry[17] == 'f';
    if (buffer.consume(start + kEntryLength) != 0) return false;
    offset = value;
    generation = second;
    free = isFree;
    return true;
}

// One section's table: subsections of "first count" and count entries "offset generation type".
// Entries go into the map only for numbers it lacks: the newer sections were read first.
int32_t ReadTable(ZamPdfDoc* document, PdfObjectsParser& parser, XrefSummary& summary) {
    PdfXref& xref = document->pdfDocument->xref();
    for (;;) {
        if (!parser.nextToken()) return 0;
        const std::string& head = parser.getToken();
        if (head == "trailer") return 0;
        int64_t first = 0, count = 0;
        if (!DecimalValue(head, first) || first < 0) return ZAMPDF_ERR_FORMAT;
        document->nextObjectNumber = static_cast<int32_t>(first);
        if (!parser.nextToken() || !DecimalValue(parser.getToken(), count)) return ZAMPDF_ERR_FORMAT;
        if (count <= 0) continue;
        if (first + count > kObjectNumberLimit) return ZAMPDF_ERR_FORMAT;
        document->objectCount = static_cast<int32_t>(first + count);
        for (int64_t n = first; n < first + count; ++n) {
            int64_t offset = 0, generation = 0;
            bool free = false;
            if (parser.inputUsedUp() || !ReadUsualEntry(*parser.getBuffer(), offset, generation, free)) {
                if (!parser.nextToken() || !DecimalValue(parser.getToken(), offset) || offset < 0)
                    return ZAMPDF_ERR_FORMAT;
                // The generation is not kept; some writers give the head of the free list 65536.
                if (!parser.nextToken() || !DecimalValue(parser.getToken(), generation) || generation < 0)
                    return ZAMPDF_ERR_FORMAT;
                if (!parser.nextToken()) return ZAMPDF_ERR_FORMAT;
                const std::string& type = parser.getToken();
                free = type == "f";
                if (!free && type != "n") return ZAMPDF_ERR_FORMAT;
            }
            document->nextObjectNumber = static_cast<int32_t>(n + 1);
            const int32_t number = static_cast<int32_t>(n);
            if (!xref.addIfAbsent(number, free ? 0 : static_cast<int32_t>(offset))) continue;
            if (free) continue;
            if (number > summary.highestObject) summary.highestObject = number;
            if (generation != 0) summary.generations = true;
        }
    }
}

}  // namespace

int32_t FindStartXref(ZamPdfDoc* document) {
    PdfFile& file = document->pdfDocument->file();
    const int32_t size = file.seek(0, 2);
    if (size < kTailSize) return ZAMPDF_ERR_FORMAT;
    if (file.seek(size - kTailSize, 0) < 0) return ZAMPDF_ERR_FORMAT;
    char tail[kTailSize];
    int32_t got = 0;
    while (got < kTailSize) {
        int32_t n = file.read(tail + got, kTailSize - got);
        if (n <= 0) return ZAMPDF_ERR_FORMAT;
        got += n;
    }
    const char* keyword = FindText(tail, sizeof(tail), "startxref");
    if (!keyword) return ZAMPDF_ERR_FORMAT;
    const char* after = keyword + 9;
    PdfTokenizer tokenizer;
    tokenizer.setBuffer(new PdfDataBuffer(after, static_cast<uint32_t>(tail + kTailSize - after), 0));
    // A number that ends the file is cut by the end of the input, and still a number.
    if (!tokenizer.nextToken() && tokenizer.getToken().empty()) return ZAMPDF_ERR_FORMAT;
    if (tokenizer.getKind() != PdfTokenRegular && tokenizer.getKind() != PdfTokenNone) return ZAMPDF_ERR_FORMAT;
    int64_t offset = 0;
    if (!LeadingDecimal(tokenizer.getToken(), offset) || offset < 0) return ZAMPDF_ERR_FORMAT;
    document->xrefOffset = static_cast<int32_t>(offset);
    return 0;
}

namespace {

// A cross-reference stream at offset as a section, its entries counted in the summary like a
// table's. dictionary = the stream, in the parser's store.
int32_t ReadStreamSection(ZamPdfDoc* document, PdfObjectsParser& parser, int32_t offset, PdfDictionary*& dictionary,
                          XrefSummary& summary) {
    PdfStream* stream = nullptr;
    XrefStreamSummary read;
    dictionary = nullptr;
    int32_t result = ReadXrefStream(*document->pdfDocument, parser, offset, stream, read);
    if (result != 0) return result;
    ++summary.sections;
    if (read.highestObject > summary.highestObject) summary.highestObject = read.highestObject;
    if (read.generations) summary.generations = true;
    if (read.subsectionEnd > 0) {
        document->nextObjectNumber = read.subsectionEnd;
        document->objectCount = read.subsectionEnd;
    }
    dictionary = stream;
    return 0;
}

// Reads the sections from xrefOffset along /Prev, newest first. The newest trailer is left in
// newest's store. 0, or the first error; a section that does not start with "xref" ends the chain.
int32_t LoadSections(ZamPdfDoc* document, PdfObjectsParser& newest, PdfDictionary*& trailer, XrefSummary& summary) {
    PdfDocument& pdf = *document->pdfDocument;
    std::set<int32_t> visited;
    trailer = nullptr;
    std::unique_ptr<PdfObjectsParser> older;
    for (bool top = true;; top = false) {
        // A /Prev back to any section already read would loop.
        if (!visited.insert(document->xrefOffset).second) return ZAMPDF_ERR_FORMAT;
        PdfObjectsParser* parser = &newest;
        if (!top) {
            older.reset(new PdfObjectsParser(&pdf));
            parser = older.get();
        }
        parser->setBuffer(new PdfFileBuffer(&pdf.file(), document->xrefOffset));
        if (!parser->nextToken()) return 0;
        PdfDictionary* dictionary = nullptr;
        if (parser->getToken() != "xref") {
            // PDF 1.5: the section may be a cross-reference stream, its dictionary the trailer.
            int32_t result = ReadStreamSection(document, *parser, document->xrefOffset, dictionary, summary);
            if (result == kNotXrefStream) return 0;
            if (result != 0) return result;
            if (top) trailer = dictionary;
        } else {
            ++summary.sections;
            int32_t result = ReadTable(document, *parser, summary);
            parser->setDepth(0);
            dictionary = As<PdfDictionary>(parser->parseObject());
            if (!dictionary) return result;
            if (top) trailer = dictionary;
            if (result != 0) return result;
            // A hybrid file: /XRefStm names a stream whose entries are looked at after this table's
            // and before the older sections', so that the objects it lists are found although
            // the older tables have them free.
            int32_t streamOffset = 0;
            if (dictionary->getInt("/XRefStm", streamOffset) == 0) {
                PdfObjectsParser loader(&pdf);
                PdfDictionary* ignored = nullptr;
                result = ReadStreamSection(document, loader, streamOffset, ignored, summary);
                if (result != 0) return result == kNotXrefStream ? ZAMPDF_ERR_FORMAT : result;
            }
        }
        int32_t previous = 0;
        if (dictionary->getInt("/Prev", previous) != 0) return 0;
        if (previous < 0) return ZAMPDF_ERR_FORMAT;
        document->xrefOffset = previous;
    }
}

}  // namespace

namespace {

std::unique_ptr<StreamDecryptor> StreamDecryptorOf(PdfDocument& document, int32_t objectNumber) {
    return document.encrypt().streamDecryptor(objectNumber);
}

}  // namespace

int32_t ReadInfoStrings(ZamPdfDoc* document, const PdfDictionary& information) {
    PdfInfo& info = document->pdfDocument->info();
    const PdfEncrypt& encrypt = document->pdfDocument->encrypt();
    const char* const keys[] = {"/Title", "/Author", "/Subject", "/Creator", "/Producer", "/Keywords"};
    for (int i = 0; i < 6; ++i) {
        const PdfString* value = As<PdfString>(information.find(keys[i]));
        if (!value) continue;
        std::string bytes = StringBytes(*value);
        // Strings of the trailer itself (a direct dictionary) are never encrypted.
        const int32_t number = information.getObjectNumber();
        if (number >= 0) encrypt.decryptString(bytes, number);
        switch (i) {
        case 0: info.setTitle(bytes); break;
        case 1: info.setAuthor(bytes); break;
        case 2: info.setSubject(bytes); break;
        case 3: info.setCreator(bytes); break;
        case 4: info.setProducer(bytes); break;
        default: info.setKeywords(bytes); break;
        }
    }
    return 0;
}

int32_t OpenForReading(ZamPdfDoc* document, XrefSummary* summaryOut) {
    XrefSummary summary;
    int32_t result = FindStartXref(document);
    if (result != 0) return result;
    summary.startXref = document->xrefOffset;
    PdfDocument& pdf = *document->pdfDocument;
    // Objects of object streams are read through the cache from the first lookup on.
    pdf.setCompressedObjects(std::unique_ptr<PdfCompressedObjects>(new ObjectStreamCache(pdf, StreamDecryptorOf)));
    PdfObjectsParser parser(&pdf);
    PdfDictionary* trailer = nullptr;
    result = LoadSections(document, parser, trailer, summary);
    document->objectCount = static_cast<int32_t>(pdf.xref().size());
    // New objects continue after every number in use, whichever section holds it.
    if (summary.highestObject + 1 > document->nextObjectNumber) document->nextObjectNumber = summary.highestObject + 1;
    if (summaryOut) *summaryOut = summary;
    if (result != 0) return result;
    // A chain whose newest section was not a table leaves the catalog unknown.
    if (!trailer) return 0;

    const PdfReference* root = As<PdfReference>(trailer->find("/Root"));
    if (!root) return ZAMPDF_ERR_FORMAT;
    document->rootObject = root->getReferencedNumber();

    result = LoadSecurity(parser, *trailer);
    if (result != 0) return result;

    PdfObject* information = nullptr;
    result = FindFollowingReferences(parser, *trailer, "/Info", information);
    if (result != 0) return result;
    PdfDictionary* dictionary = AsDictionary(information);
    if (!dictionary) return 0;
    return ReadInfoStrings(document, *dictionary);
}
