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
#include "reader/CutUpdate.h"
#include "reader/ObjectStreams.h"
#include "reader/security/ObjectKeys.h"
#include "reader/security/SecurityHandler.h"
#include "reader/XrefRecovery.h"
#include "reader/XrefStreamLoader.h"

namespace {

constexpr int32_t kTailSize = 100;

void Note(ZamPdfDoc* document, const std::string& text) { document->pdfDocument->noteProblem(text); }

std::string At(int32_t offset) { return "offset " + std::to_string(offset); }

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
    if (size < kTailSize) {
        if (size >= 0) Note(document, "the file is " + std::to_string(size) + " bytes long, too short for a PDF file");
        return ZAMPDF_ERR_FORMAT;
    }
    if (file.seek(size - kTailSize, 0) < 0) return ZAMPDF_ERR_FORMAT;
    char tail[kTailSize];
    int32_t got = 0;
    while (got < kTailSize) {
        int32_t n = file.read(tail + got, kTailSize - got);
        if (n <= 0) return ZAMPDF_ERR_FORMAT;
        got += n;
    }
    const char* keyword = FindText(tail, sizeof(tail), "startxref");
    if (!keyword) {
        Note(document, "no startxref in the last 100 bytes of the file");
        return ZAMPDF_ERR_FORMAT;
    }
    const char* after = keyword + 9;
    PdfTokenizer tokenizer;
    tokenizer.setBuffer(new PdfDataBuffer(after, static_cast<uint32_t>(tail + kTailSize - after), 0));
    // A number that ends the file is cut by the end of the input, and still a number.
    if (!tokenizer.nextToken() && tokenizer.getToken().empty()) return ZAMPDF_ERR_FORMAT;
    if (tokenizer.getKind() != kPdfTokenRegular && tokenizer.getKind() != kPdfTokenNone) return ZAMPDF_ERR_FORMAT;
    int64_t offset = 0;
    if (!LeadingDecimal(tokenizer.getToken(), offset) || offset < 0) {
        Note(document, "the number after startxref is not an offset");
        return ZAMPDF_ERR_FORMAT;
    }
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
// newest's store. 0, or the first error; an older section that does not start with "xref" ends
// the chain, a newest one fails it.
int32_t LoadSections(ZamPdfDoc* document, PdfObjectsParser& newest, PdfDictionary*& trailer, XrefSummary& summary) {
    PdfDocument& pdf = *document->pdfDocument;
    std::set<int32_t> visited;
    trailer = nullptr;
    std::unique_ptr<PdfObjectsParser> older;
    for (bool top = true;; top = false) {
        const int32_t offset = document->xrefOffset;
        // A /Prev back to any section already read would loop.
        if (!visited.insert(offset).second) {
            Note(document, "the /Prev chain of cross-reference sections loops back to " + At(offset));
            return ZAMPDF_ERR_FORMAT;
        }
        PdfObjectsParser* parser = &newest;
        if (!top) {
            older.reset(new PdfObjectsParser(&pdf));
            parser = older.get();
        }
        const std::string from = top ? "startxref" : "/Prev";
        parser->setBuffer(new PdfFileBuffer(&pdf.file(), offset));
        if (!parser->nextToken()) {
            if (!top) return 0;
            Note(document, from + " gives " + At(offset) + ", beyond the end of the file");
            return ZAMPDF_ERR_FORMAT;
        }
        PdfDictionary* dictionary = nullptr;
        if (parser->getToken() != "xref") {
            // PDF 1.5: the section may be a cross-reference stream, its dictionary the trailer.
            int32_t result = ReadStreamSection(document, *parser, offset, dictionary, summary);
            if (result == kNotXrefStream) {
                if (!top) return 0;
                Note(document, from + " gives " + At(offset) + ", where no cross-reference table or stream starts");
                return ZAMPDF_ERR_FORMAT;
            }
            if (result != 0) {
                Note(document, "the cross-reference stream at " + At(offset) + " cannot be read");
                return result;
            }
            if (top) trailer = dictionary;
        } else {
            ++summary.sections;
            int32_t result = ReadTable(document, *parser, summary);
            if (result != 0) Note(document, "the cross-reference table at " + At(offset) + " cannot be read");
            parser->setDepth(0);
            dictionary = As<PdfDictionary>(parser->parseObject());
            if (!dictionary) {
                Note(document, "the cross-reference table at " + At(offset) + " has no trailer dictionary");
                return result != 0 ? result : top ? ZAMPDF_ERR_FORMAT : 0;
            }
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
                if (result != 0) {
                    Note(document, "the /XRefStm stream at " + At(streamOffset) + " cannot be read");
                    return result == kNotXrefStream ? ZAMPDF_ERR_FORMAT : result;
                }
            }
        }
        int32_t previous = 0;
        if (dictionary->getInt("/Prev", previous) != 0) return 0;
        if (previous < 0) {
            Note(document, "the trailer's /Prev " + std::to_string(previous) + " is not an offset");
            return ZAMPDF_ERR_FORMAT;
        }
        document->xrefOffset = previous;
    }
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
        if (number >= 0) DecryptString(encrypt, bytes, number);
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

namespace {

// The look-back reads the file backwards in windows of this size; a startxref stands among the
// bytes just before its %%EOF.
constexpr int32_t kLookBackWindow = 65536;
constexpr int32_t kStartXrefReach = 1024;

// Whether bytes [from, to) of the text are all whitespace (none when from >= to).
bool AllWhitespace(const std::string& text, size_t from, size_t to) {
    for (size_t i = from; i < to && i < text.size(); ++i) {
        if (!PdfTokenizer::isWhitespace(static_cast<uint8_t>(text[i]))) return false;
    }
    return true;
}

// The end of the document whose startxref lies among the last 100 bytes: the end of the %%EOF
// line behind that startxref, when bytes other than whitespace follow it (an update cut off
// before its own startxref was written); else the end of the file.
int32_t EndBehindStartXref(PdfFile& file, int32_t size);

// Reads count bytes at offset; false when the file holds fewer.
bool ReadAt(PdfFile& file, int32_t offset, char* out, int32_t count) {
    if (file.seek(offset, 0) != offset) return false;
    int32_t got = 0;
    while (got < count) {
        const int32_t n = file.read(out + got, count - got);
        if (n <= 0) return false;
        got += n;
    }
    return true;
}

// What the document fields held before the first attempt, given back to each later one.
struct LoadStart {
    int32_t nextObjectNumber;
    int32_t objectCount;
    int32_t rootObject;
};

// One attempt at the cross-reference data: its parser keeps the trailer.
struct Attempt {
    std::unique_ptr<PdfObjectsParser> parser;
    PdfDictionary* trailer = nullptr;
};

void ResetLoad(ZamPdfDoc* document, const LoadStart& start, XrefSummary& summary) {
    PdfDocument& pdf = *document->pdfDocument;
    pdf.xref().clear();
    // Objects of object streams are read through the cache from the first lookup on.
    pdf.setCompressedObjects(std::unique_ptr<PdfCompressedObjects>(new ObjectStreamCache(pdf)));
    document->nextObjectNumber = start.nextObjectNumber;
    document->objectCount = start.objectCount;
    document->rootObject = start.rootObject;
    const XrefSummary kept = summary;
    summary = XrefSummary();
    summary.startXref = kept.startXref;
    summary.documentEnd = kept.documentEnd;
}

// The chain of sections from xrefOffset: 0 when it loads and its newest trailer names the
// catalog, with the trailer in the attempt's parser; otherwise the error, its reason noted.
int32_t LoadChain(ZamPdfDoc* document, const LoadStart& start, XrefSummary& summary, Attempt& attempt) {
    PdfDocument& pdf = *document->pdfDocument;
    ResetLoad(document, start, summary);
    attempt.parser.reset(new PdfObjectsParser(&pdf));
    attempt.trailer = nullptr;
    const int32_t first = document->xrefOffset;
    int32_t result = LoadSections(document, *attempt.parser, attempt.trailer, summary);
    document->objectCount = static_cast<int32_t>(pdf.xref().size());
    // New objects continue after every number in use, whichever section holds it.
    if (summary.highestObject + 1 > document->nextObjectNumber) document->nextObjectNumber = summary.highestObject + 1;
    if (result != 0) return result;
    const PdfReference* root = attempt.trailer ? As<PdfReference>(attempt.trailer->find("/Root")) : nullptr;
    if (!root) {
        Note(document, "the trailer of the section at " + At(first) + " has no /Root reference to the catalog");
        return ZAMPDF_ERR_FORMAT;
    }
    document->rootObject = root->getReferencedNumber();
    return 0;
}

// Where the last "%%EOF" of text starts, at or before from (npos: anywhere); npos when none. The
// candidates are found by their last byte with memrchr: a tail of megabytes without the marker
// (an edit cut off while it wrote image data) costs a vectorised scan, not a comparison at every
// byte as a backward string search makes.
size_t LastMarker(const std::string& text, size_t from) {
    static const char kMarker[] = "%%EOF";
    constexpr size_t kLength = sizeof(kMarker) - 1;
    if (text.size() < kLength) return std::string::npos;
    // The marker's last byte lies in [kLength - 1, end).
    size_t end = (from < text.size() - kLength ? from : text.size() - kLength) + kLength;
    while (end > kLength - 1) {
        const void* hit = memrchr(text.data() + kLength - 1, kMarker[kLength - 1], end - (kLength - 1));
        if (!hit) return std::string::npos;
        const size_t last = static_cast<size_t>(static_cast<const char*>(hit) - text.data());
        const size_t start = last - (kLength - 1);
        if (std::memcmp(text.data() + start, kMarker, kLength) == 0) return start;
        end = last;
    }
    return std::string::npos;
}

// The startxref value of the update whose "%%EOF" starts at eof: the last "startxref" among the
// bytes before it, its number followed by nothing but whitespace up to the %%EOF.
bool StartXrefBefore(PdfFile& file, int32_t eof, int32_t& offset) {
    const int32_t from = eof > kStartXrefReach ? eof - kStartXrefReach : 0;
    std::string bytes(static_cast<size_t>(eof - from), '\0');
    if (bytes.empty() || !ReadAt(file, from, &bytes[0], eof - from)) return false;
    const size_t keyword = bytes.rfind("startxref");
    if (keyword == std::string::npos) return false;
    size_t at = keyword + 9;
    while (at < bytes.size() && PdfTokenizer::isWhitespace(static_cast<uint8_t>(bytes[at]))) ++at;
    const size_t digits = at;
    while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9') ++at;
    if (at == digits) return false;
    const size_t end = at;
    while (at < bytes.size() && PdfTokenizer::isWhitespace(static_cast<uint8_t>(bytes[at]))) ++at;
    if (at != bytes.size()) return false;
    int64_t value = 0;
    if (!DecimalValue(bytes.substr(digits, end - digits), value) || value < 0 || value >= eof) return false;
    offset = static_cast<int32_t>(value);
    return true;
}

// The update whose "%%EOF" starts at eof loaded, the document ending with that marker's line
// when content (bytes other than whitespace) follows it.
int32_t LoadUpdateEndingAt(ZamPdfDoc* document, const LoadStart& start, int32_t size, int32_t triedOffset,
                           int32_t eof, bool content, XrefSummary& summary, Attempt& attempt) {
    PdfFile& file = document->pdfDocument->file();
    constexpr int32_t kEofLength = 5;
    int32_t section = 0;
    if (!StartXrefBefore(file, eof, section) || section == triedOffset) return ZAMPDF_ERR_FORMAT;
    // The update ends with its %%EOF line: CR, LF or CR LF after the marker.
    int32_t end = eof + kEofLength;
    char after[2] = {0, 0};
    const int32_t available = size - end < 2 ? size - end : 2;
    if (available > 0 && ReadAt(file, end, after, available)) {
        if (after[0] == '\r') end += available > 1 && after[1] == '\n' ? 2 : 1;
        else if (after[0] == '\n') end += 1;
    }
    // Padding of whitespace behind the %%EOF line is part of the document.
    summary.documentEnd = content ? end : size;
    summary.startXref = section;
    document->xrefOffset = section;
    return LoadChain(document, start, summary, attempt);
}

// The look back from the end of the file, one window a step, for the newest "%%EOF" with a
// startxref before it.
class MarkerLookBack {
public:
    enum Step { kMore, kFound, kNone };
    MarkerLookBack(PdfFile& file, int32_t size) : m_file(file), m_size(size), m_windowEnd(size) {}

    Step step() {
        static const char kEof[] = "%%EOF";
        constexpr int32_t kEofLength = sizeof(kEof) - 1;
        if (m_windowEnd <= 0) return kNone;
        const int32_t windowStart = m_windowEnd > kLookBackWindow ? m_windowEnd - kLookBackWindow : 0;
        // A marker may start in this window and end in the next one.
        const int32_t readEnd = m_size - m_windowEnd >= kEofLength - 1 ? m_windowEnd + kEofLength - 1 : m_size;
        m_window.assign(static_cast<size_t>(readEnd - windowStart), '\0');
        if (!ReadAt(m_file, windowStart, &m_window[0], readEnd - windowStart)) return kNone;
        size_t scanned = static_cast<size_t>(m_windowEnd - windowStart);
        for (size_t at = LastMarker(m_window, std::string::npos); at != std::string::npos;
             at = at == 0 ? std::string::npos : LastMarker(m_window, at - 1)) {
            m_content = m_content || !AllWhitespace(m_window, at + kEofLength, scanned);
            scanned = at;
            const int32_t eof = windowStart + static_cast<int32_t>(at);
            int32_t section = 0;
            if (!StartXrefBefore(m_file, eof, section)) {
                m_content = true;
                continue;
            }
            m_marker = eof;
            return kFound;
        }
        m_content = m_content || !AllWhitespace(m_window, 0, scanned);
        m_windowEnd = windowStart;
        return m_windowEnd > 0 ? kMore : kNone;
    }
    int32_t marker() const { return m_marker; }
    // Whether the bytes behind the marker found (or all bytes read) hold more than whitespace.
    bool content() const { return m_content; }
    // Markers that start here or later have been looked at.
    int32_t reached() const { return m_windowEnd; }

private:
    PdfFile& m_file;
    int32_t m_size;
    int32_t m_windowEnd;
    std::string m_window;
    bool m_content = false;
    int32_t m_marker = -1;
};

// The last update that ends with "%%EOF" before the end of the file: the newest %%EOF with a
// startxref before it. Two searches take turns, window by window, so that no byte is read by
// both and the tail of an update cut short need not be read at all: the look back from the end
// (MarkerLookBack), and the search from the front (CutUpdateSearch) for the %%EOF behind which
// an update cut short begins, which jumps over that update's stream data. When they meet, the
// newest marker either saw is the one. A marker the search from the front proves, whose chain
// does not load, leaves the others to decide. 0 with the attempt loaded and
// summary.documentEnd at the end of that %%EOF line. Only that update is tried, and not when it
// names the section the end of the file named (triedOffset): an older update than the last
// complete one would be an older document, not this one with a cut-off edit ignored.
int32_t LoadLastCompleteUpdate(ZamPdfDoc* document, const LoadStart& start, int32_t size, int32_t triedOffset,
                               XrefSummary& summary, Attempt& attempt) {
    PdfFile& file = document->pdfDocument->file();
    MarkerLookBack back(file, size);
    CutUpdateSearch front(file, size, [&file](int32_t eof) {
        int32_t section = 0;
        return StartXrefBefore(file, eof, section);
    });
    bool frontProves = true;
    for (;;) {
        const MarkerLookBack::Step step = back.step();
        if (step == MarkerLookBack::kFound)
            return LoadUpdateEndingAt(document, start, size, triedOffset, back.marker(), back.content(), summary,
                                      attempt);
        const CutUpdateSearch::Step found = front.step(back.reached());
        if (found == CutUpdateSearch::kFound && frontProves) {
            const int32_t result =
                LoadUpdateEndingAt(document, start, size, triedOffset, front.marker(), true, summary, attempt);
            if (result == 0) return 0;
            frontProves = false;
            continue;
        }
        if (found == CutUpdateSearch::kNone || step == MarkerLookBack::kNone) {
            // Every marker has been looked at by one search or the other.
            while (front.step(back.reached()) != CutUpdateSearch::kNone) {
            }
            if (front.scanned() < back.reached()) {
                // A read failed in front: the look back alone decides.
                MarkerLookBack::Step rest = step;
                while (rest == MarkerLookBack::kMore) rest = back.step();
                if (rest != MarkerLookBack::kFound) return ZAMPDF_ERR_FORMAT;
                return LoadUpdateEndingAt(document, start, size, triedOffset, back.marker(), back.content(), summary,
                                          attempt);
            }
            if (front.lastAccepted() < 0) return ZAMPDF_ERR_FORMAT;
            return LoadUpdateEndingAt(document, start, size, triedOffset, front.lastAccepted(),
                                      front.contentAfterLast() || back.content(), summary, attempt);
        }
    }
}

int32_t EndBehindStartXref(PdfFile& file, int32_t size) {
    if (size < kTailSize) return size;
    std::string tail(static_cast<size_t>(kTailSize), '\0');
    if (!ReadAt(file, size - kTailSize, &tail[0], kTailSize)) return size;
    const size_t keyword = tail.find("startxref");
    const size_t eof = keyword == std::string::npos ? keyword : tail.find("%%EOF", keyword);
    if (eof == std::string::npos) return size;
    size_t end = eof + 5;
    if (end < tail.size() && tail[end] == '\r') ++end;
    if (end < tail.size() && tail[end] == '\n') ++end;
    if (AllWhitespace(tail, end, tail.size())) return size;
    return size - kTailSize + static_cast<int32_t>(end);
}

// With recovery on, when no section can be read: the offset map rebuilt by scanning the file.
int32_t RebuildFromScan(ZamPdfDoc* document, const LoadStart& start, int32_t size, XrefSummary& summary,
                        Attempt& attempt) {
    PdfDocument& pdf = *document->pdfDocument;
    // The reason the table could not be read goes before what the scan found.
    const std::string reason = pdf.problem();
    ResetLoad(document, start, summary);
    attempt.parser.reset(new PdfObjectsParser(&pdf));
    attempt.trailer = nullptr;
    summary.documentEnd = size;
    summary.ignoredBytes = 0;
    // No section is read: the rebuilt table stands for all of them.
    document->xrefOffset = 0;
    pdf.clearProblem();
    int32_t result = RebuildXref(document, *attempt.parser, attempt.trailer);
    if (result != 0) {
        const std::string found = pdf.problem();
        pdf.clearProblem();
        pdf.noteProblem(reason.empty() ? found : reason + "; " + found);
        return result;
    }
    pdf.clearProblem();
    summary.rebuilt = true;
    for (const auto& entry : pdf.xref().entries())
        if (entry.first > summary.highestObject) summary.highestObject = entry.first;
    return 0;
}

// A table that loaded but gives an offset where another object's header, or none, stands (a
// table whose offsets are shifted): the offset map rebuilt by scanning, as when no table can be
// read. The security state and the strings stay those of the trailer read; the catalog is the
// one the scan finds. The objects of object streams already decoded stay cached: a stream's
// data does not depend on where the map says it stands.
bool RebuildAfterMiss(ZamPdfDoc* document) {
    PdfDocument& pdf = *document->pdfDocument;
    const std::string problem = pdf.problem();
    PdfObjectsParser parser(&pdf);
    PdfDictionary* trailer = nullptr;
    const int32_t rootObject = document->rootObject;
    // Without a catalog among them the objects found still stand where the scan found them.
    const bool rebuilt = RebuildXref(document, parser, trailer) == 0 || !pdf.xref().entries().empty();
    if (!trailer) document->rootObject = rootObject;
    pdf.clearProblem();
    pdf.noteProblem(problem);
    document->xrefOffset = 0;
    // Read as far as the scan could guess it, the file is not modified (a miss after the open
    // as well as during it).
    document->foreignFile = true;
    return rebuilt;
}

}  // namespace

namespace {

// The security state and the information strings of the trailer taken.
int32_t FinishLoad(ZamPdfDoc* document, Attempt& attempt) {
    // A catalog found without a trailer: no security state and no information strings.
    if (!attempt.trailer) return 0;
    PdfObjectsParser& parser = *attempt.parser;
    const PdfDictionary& trailer = *attempt.trailer;
    int32_t result = LoadSecurity(parser, trailer);
    if (result != 0) return result;
    PdfObject* information = nullptr;
    result = FindFollowingReferences(parser, trailer, "/Info", information);
    if (result != 0) return result;
    PdfDictionary* dictionary = AsDictionary(information);
    if (!dictionary) return 0;
    return ReadInfoStrings(document, *dictionary);
}

}  // namespace

int32_t OpenForReading(ZamPdfDoc* document, XrefSummary* summaryOut) {
    PdfDocument& pdf = *document->pdfDocument;
    XrefSummary summary;
    const LoadStart start{document->nextObjectNumber, document->objectCount, document->rootObject};
    const int32_t size = pdf.file().seek(0, 2);
    if (size < 0) return ZAMPDF_ERR_FORMAT;
    summary.documentEnd = size;
    Attempt attempt;
    int32_t result = FindStartXref(document);
    int32_t triedOffset = -1;
    if (result == 0) {
        triedOffset = document->xrefOffset;
        summary.startXref = triedOffset;
        result = LoadChain(document, start, summary, attempt);
        if (result == 0) {
            summary.documentEnd = EndBehindStartXref(pdf.file(), size);
            summary.ignoredBytes = size - summary.documentEnd;
        }
    }
    if (result == ZAMPDF_ERR_FORMAT) {
        // The reason the end of the file gives stays the one told when nothing else loads.
        const std::string reason = pdf.problem();
        XrefSummary updated = summary;
        if (LoadLastCompleteUpdate(document, start, size, triedOffset, updated, attempt) == 0) {
            pdf.clearProblem();
            summary = updated;
            summary.ignoredBytes = size - summary.documentEnd;
            result = 0;
        } else {
            pdf.clearProblem();
            pdf.noteProblem(reason);
            document->xrefOffset = triedOffset;
        }
    }
    if (result == ZAMPDF_ERR_FORMAT && pdf.recovery()) {
        result = RebuildFromScan(document, start, size, summary, attempt);
    } else if (result == 0 && pdf.recovery()) {
        pdf.setRebuild([document] { return RebuildAfterMiss(document); });
    }
    if (summaryOut) *summaryOut = summary;
    if (result != 0) return result;
    return FinishLoad(document, attempt);
}

int32_t OpenByRebuilding(ZamPdfDoc* document, XrefSummary* summaryOut) {
    XrefSummary summary = summaryOut ? *summaryOut : XrefSummary();
    const LoadStart start{0, 0, 0};
    const int32_t size = document->pdfDocument->file().seek(0, 2);
    if (size < 0) return ZAMPDF_ERR_FORMAT;
    Attempt attempt;
    int32_t result = RebuildFromScan(document, start, size, summary, attempt);
    if (summaryOut) *summaryOut = summary;
    if (result != 0) return result;
    return FinishLoad(document, attempt);
}
