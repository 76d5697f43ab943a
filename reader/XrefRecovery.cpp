#include "reader/XrefRecovery.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pdf/PdfDocument.h"
#include "pdf/PdfFileBuffer.h"
#include "pdf/PdfObjectStreamHeader.h"
#include "pdf/PdfObjects.h"
#include "pdf/PdfObjectsParser.h"
#include "pdf/PdfTokenizer.h"
#include "reader/ObjectStreams.h"
#include "reader/StreamData.h"
#include "reader/XrefLoader.h"

namespace {

// The file is scanned in windows of this size; a line's object header and the start of its
// dictionary (where its /Type is looked for) must lie in the window that holds its first byte.
constexpr int32_t kScanWindow = 1 << 20;
constexpr int32_t kLookAhead = 1024;

enum ObjectKind : uint8_t { kPlain, kObjectStream, kXrefStream, kCatalog };

struct FoundObject {
    int32_t number;
    int32_t offset;
    ObjectKind kind;
};

bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\f' || c == '\0'; }

bool EndsToken(const uint8_t* at, const uint8_t* end) {
    return at == end || PdfTokenizer::isWhitespace(*at) || PdfTokenizer::isDelimiter(*at) || *at == '%';
}

// Digits at *at, at most maxDigits of them: their value, *at moved behind them; false without.
bool ReadDigits(const uint8_t*& at, const uint8_t* end, int maxDigits, int64_t& value) {
    value = 0;
    int digits = 0;
    while (at < end && *at >= '0' && *at <= '9' && digits < maxDigits) {
        value = value * 10 + (*at - '0');
        ++at;
        ++digits;
    }
    return digits > 0 && (at == end || *at < '0' || *at > '9');
}

bool SkipSpaces(const uint8_t*& at, const uint8_t* end) {
    const uint8_t* from = at;
    while (at < end && PdfTokenizer::isWhitespace(*at)) ++at;
    return at > from;
}

// What the dictionary after "obj" says it is, from its first bytes: an object stream, a
// cross-reference stream, a catalog, or anything else.
ObjectKind KindOf(const uint8_t* at, const uint8_t* end) {
    const uint8_t* limit = end - at > kLookAhead ? at + kLookAhead : end;
    std::string head(reinterpret_cast<const char*>(at), static_cast<size_t>(limit - at));
    const size_t stop = std::min(head.find("stream"), head.find("endobj"));
    if (stop != std::string::npos) head.resize(stop);
    auto typed = [&](const char* type) {
        for (size_t key = head.find("/Type"); key != std::string::npos; key = head.find("/Type", key + 5)) {
            size_t value = key + 5;
            while (value < head.size() && PdfTokenizer::isWhitespace(static_cast<uint8_t>(head[value]))) ++value;
            const size_t length = std::strlen(type);
            if (head.compare(value, length, type) == 0 &&
                (value + length == head.size() || !std::isalnum(static_cast<unsigned char>(head[value + length]))))
                return true;
        }
        return false;
    };
    if (typed("/ObjStm")) return kObjectStream;
    if (typed("/XRef")) return kXrefStream;
    if (typed("/Catalog")) return kCatalog;
    return kPlain;
}

struct Scan {
    std::vector<FoundObject> objects;   // in file order
    std::vector<int32_t> trailers;      // offsets behind the keyword, in file order
};

// The line starting at line (absolute offset base + (line - data)): an object header or a trailer.
void ScanLine(const uint8_t* line, const uint8_t* end, int32_t offset, Scan& scan) {
    const uint8_t* at = line;
    while (at < end && IsSpace(*at)) ++at;
    const int32_t start = offset + static_cast<int32_t>(at - line);
    if (at < end && *at == 't') {
        static const char kTrailer[] = "trailer";
        const size_t length = sizeof(kTrailer) - 1;
        if (size_t(end - at) >= length && std::memcmp(at, kTrailer, length) == 0 && EndsToken(at + length, end))
            scan.trailers.push_back(start + static_cast<int32_t>(length));
        return;
    }
    int64_t number = 0, generation = 0;
    if (!ReadDigits(at, end, 10, number) || !SkipSpaces(at, end)) return;
    if (!ReadDigits(at, end, 5, generation) || !SkipSpaces(at, end)) return;
    if (end - at < 3 || std::memcmp(at, "obj", 3) != 0 || !EndsToken(at + 3, end)) return;
    if (number <= 0 || number >= kObjectNumberLimit) return;
    scan.objects.push_back({static_cast<int32_t>(number), start, KindOf(at + 3, end)});
}

int32_t ScanFile(PdfFile& file, int32_t size, Scan& scan) {
    std::vector<uint8_t> window(static_cast<size_t>(kScanWindow) + kLookAhead);
    for (int32_t windowStart = 0; windowStart < size; windowStart += kScanWindow) {
        const int64_t wanted = int64_t(kScanWindow) + kLookAhead;
        const int32_t count = static_cast<int32_t>(size - windowStart < wanted ? size - windowStart : wanted);
        if (file.seek(windowStart, 0) != windowStart) return ZAMPDF_ERR_FORMAT;
        int32_t got = 0;
        while (got < count) {
            const int32_t n = file.read(window.data() + got, count - got);
            if (n <= 0) break;
            got += n;
        }
        const uint8_t* data = window.data();
        const uint8_t* end = data + got;
        // Lines that start in this window; the look-ahead belongs to the next one.
        const uint8_t* lastStart = data + (got < kScanWindow ? got : kScanWindow);
        const uint8_t* line = data;
        if (windowStart > 0) {
            // The window's first byte starts a line when the byte before it ends one.
            line = nullptr;
            uint8_t before = 0;
            if (file.seek(windowStart - 1, 0) == windowStart - 1 && file.read(&before, 1) == 1 &&
                (before == '\r' || before == '\n'))
                line = data;
        }
        const uint8_t* at = data;
        for (;;) {
            if (line && line < lastStart) ScanLine(line, end, windowStart + static_cast<int32_t>(line - data), scan);
            const uint8_t* next = at;
            while (next < lastStart && *next != '\r' && *next != '\n') ++next;
            if (next >= lastStart) break;
            at = next + 1;
            line = at;
        }
    }
    return 0;
}

// The dictionary at offset (behind "trailer") when it names a catalog.
PdfDictionary* TrailerAt(PdfDocument& pdf, PdfObjectsParser& parser, int32_t offset) {
    parser.setBuffer(new PdfFileBuffer(&pdf.file(), offset));
    parser.setDepth(0);
    PdfDictionary* dictionary = AsDictionary(parser.parseObject());
    return dictionary && As<PdfReference>(dictionary->find("/Root")) ? dictionary : nullptr;
}

// The members of object stream found, entered as compressed unless an object of its own with the
// same number follows the stream in the file.
void EnterObjectStream(PdfDocument& pdf, const FoundObject& found, const std::vector<int32_t>& lastOffset) {
    PdfObjectsParser parser(&pdf);
    parser.setDepth(1);
    const PdfStream* stream = As<PdfStream>(parser.resolve(found.number));
    int32_t count = 0, first = 0;
    if (!stream || ReadObjectStreamLayout(*stream, count, first) != 0) return;
    std::string data;
    // Recovery runs before the security handler: the stored bytes as they are.
    if (ReadStreamData(pdf.file(), *stream, stream->getLength(), ObjectCipher(), ObjectStreamCache::kMaxStreamBytes,
                       data) != 0)
        return;
    std::vector<ObjectStreamMember> members;
    if (ParseObjectStreamHeader(reinterpret_cast<const uint8_t*>(data.data()), data.size(), count, first, members) != 0)
        return;
    PdfXref& xref = pdf.xref();
    for (size_t i = 0; i < members.size(); ++i) {
        const int32_t n = members[i].objectNumber;
        if (n <= 0 || n >= kObjectNumberLimit || n == found.number) continue;
        if (static_cast<size_t>(n) < lastOffset.size() && lastOffset[n] > found.offset) continue;
        xref.setCompressed(n, PdfCompressedEntry{found.number, static_cast<int32_t>(i)});
    }
}

}  // namespace

int32_t RebuildXref(ZamPdfDoc* document, PdfObjectsParser& parser, PdfDictionary*& trailer) {
    PdfDocument& pdf = *document->pdfDocument;
    PdfFile& file = pdf.file();
    trailer = nullptr;
    const int32_t size = file.seek(0, 2);
    if (size < 0) return ZAMPDF_ERR_FORMAT;
    Scan scan;
    int32_t result = ScanFile(file, size, scan);
    if (result != 0) return result;

    PdfXref& xref = pdf.xref();
    xref.clear();
    int32_t highest = 0;
    for (const FoundObject& found : scan.objects) {
        xref.entry(found.number) = found.offset;
        if (found.number > highest) highest = found.number;
    }
    std::vector<int32_t> lastOffset(static_cast<size_t>(highest) + 1, -1);
    for (const FoundObject& found : scan.objects) lastOffset[static_cast<size_t>(found.number)] = found.offset;
    for (const FoundObject& found : scan.objects) {
        // Only the copy of a number that was taken counts.
        if (found.kind == kObjectStream && lastOffset[static_cast<size_t>(found.number)] == found.offset)
            EnterObjectStream(pdf, found, lastOffset);
    }
    document->nextObjectNumber = highest + 1;
    document->objectCount = static_cast<int32_t>(xref.size());

    for (auto it = scan.trailers.rbegin(); it != scan.trailers.rend() && !trailer; ++it)
        trailer = TrailerAt(pdf, parser, *it);
    for (auto it = scan.objects.rbegin(); it != scan.objects.rend() && !trailer; ++it) {
        if (it->kind != kXrefStream || lastOffset[static_cast<size_t>(it->number)] != it->offset) continue;
        parser.setDepth(0);
        PdfDictionary* dictionary = AsDictionary(parser.resolve(it->number));
        if (dictionary && As<PdfReference>(dictionary->find("/Root"))) trailer = dictionary;
    }
    if (trailer) {
        document->rootObject = As<PdfReference>(trailer->find("/Root"))->getReferencedNumber();
        return 0;
    }
    for (auto it = scan.objects.rbegin(); it != scan.objects.rend(); ++it) {
        if (it->kind == kCatalog && lastOffset[static_cast<size_t>(it->number)] == it->offset) {
            document->rootObject = it->number;
            return 0;
        }
    }
    pdf.noteProblem("recovery found no catalog among the " + std::to_string(scan.objects.size()) +
                    " objects of the file");
    return ZAMPDF_ERR_FORMAT;
}
