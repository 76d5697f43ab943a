#include "pdf/PdfObjectsParser.h"

#include <algorithm>
#include <new>

#include "pdf/PdfDataBuffer.h"
#include "pdf/PdfFileBuffer.h"
#include "pdf/PdfNumbers.h"
#include "pdf/PdfObjects.h"
#include "pdf/PdfDocument.h"
#include "support/Assert.h"
#include "support/Memory.h"

namespace {

// What loading one object by number costs against the work limit: a seek, a 512-byte read and a
// fresh buffer, counted as 2048 bytes walked.
constexpr uint64_t kLoadCost = 2048;

class LevelGuard {
public:
    explicit LevelGuard(int32_t& level) : m_level(level) { ++m_level; }
    ~LevelGuard() { --m_level; }
    LevelGuard(const LevelGuard&) = delete;
    LevelGuard& operator=(const LevelGuard&) = delete;

private:
    int32_t& m_level;
};

template <typename Chain>
class ChainGuard {
public:
    ChainGuard(Chain& chain, int32_t objectNumber) : m_chain(chain) { m_chain.push(objectNumber); }
    ~ChainGuard() { m_chain.pop(); }
    ChainGuard(const ChainGuard&) = delete;
    ChainGuard& operator=(const ChainGuard&) = delete;

private:
    Chain& m_chain;
};

// Where the data of a stream whose /Length is wrong ends: the first "endstream" (or "endobj",
// for a stream cut short of its keyword) after the data's start, less the end of line before it.
// resume is where reading goes on: behind "endstream", or at "endobj". False when the file holds
// neither keyword.
bool FindEndOfData(PdfFile& file, int32_t start, int32_t& length, int32_t& resume) {
    constexpr int32_t kPiece = 65536;
    constexpr int32_t kKeep = 9;  // a keyword that starts in one piece and ends in the next
    std::string piece;
    for (int64_t at = start;;) {
        if (at > INT32_MAX || file.seek(static_cast<int32_t>(at), 0) != at) return false;
        piece.assign(static_cast<size_t>(kPiece), '\0');
        int32_t got = 0;
        while (got < kPiece) {
            const int32_t n = file.read(&piece[static_cast<size_t>(got)], kPiece - got);
            if (n <= 0) break;
            got += n;
        }
        piece.resize(static_cast<size_t>(got));
        const size_t stream = piece.find("endstream");
        const size_t object = piece.find("endobj");
        const size_t found = stream < object ? stream : object;
        if (found != std::string::npos) {
            int64_t end = at + static_cast<int64_t>(found);
            resume = static_cast<int32_t>(found == stream ? end + 9 : end);
            // The end of line before the keyword is not data.
            char before[2] = {0, 0};
            const int64_t back = end - start >= 2 ? 2 : end - start;
            if (back > 0 && file.seek(static_cast<int32_t>(end - back), 0) == end - back &&
                file.read(before, static_cast<int32_t>(back)) == back) {
                const char last = before[back - 1];
                if (last == '\n') end -= back == 2 && before[0] == '\r' ? 2 : 1;
                else if (last == '\r') end -= 1;
            }
            length = static_cast<int32_t>(end - start);
            return true;
        }
        if (got < kPiece) return false;
        at += kPiece - kKeep;
    }
}

}  // namespace

PdfObjectsParser::ScopeGuard::ScopeGuard(PdfObjectsParser& parser) : m_parser(parser) {
    if (m_parser.m_scope) return;
    m_owner = true;
    m_parser.m_scope = &m_scope;
    m_parser.m_workLeft = &m_scope.workLeft;
}

PdfObjectsParser::ScopeGuard::~ScopeGuard() {
    if (!m_owner) return;
    m_parser.m_scope = nullptr;
    m_parser.m_workLeft = nullptr;
}

PdfObjectsParser::PdfObjectsParser(PdfDocument* document) : m_pdfDoc(document) {}

PdfObjectsParser::PdfObjectsParser(const PdfObjectsParser& other)
    : PdfTokenizer(other), m_depth(other.m_depth), m_pdfDoc(other.m_pdfDoc) {}

PdfObjectsParser::~PdfObjectsParser() {
    m_store.clear();
    setBuffer(nullptr);
}

PdfDocument& PdfObjectsParser::pdfDoc() const {
    ZAM_ASSERT(m_pdfDoc);
    return *m_pdfDoc;
}

PdfObject* PdfObjectsParser::parseObject() {
    auto placeholder = std::make_unique<PdfNullObject>();
    m_store.reserveOne();
    std::unique_ptr<PdfObject> object(readObject());
    return m_store.add(object ? std::move(object) : std::move(placeholder));
}

PdfObject* PdfObjectsParser::resolve(int32_t objectNumber) {
    auto placeholder = std::make_unique<PdfNullObject>(objectNumber);
    m_store.reserveOne();
    std::unique_ptr<PdfObject> object;
    {
        ScopeGuard scope(*this);
        try {
            object = loadIndirect(objectNumber);
        } catch (const std::bad_alloc&) {
            MemNoteExhausted();
            object.reset();
        }
    }
    return m_store.add(object ? std::move(object) : std::move(placeholder));
}

PdfObject* PdfObjectsParser::readObject() {
    ScopeGuard scope(*this);
    try {
        return readNested().release();
    } catch (const std::bad_alloc&) {
        MemNoteExhausted();
        return nullptr;
    }
}

bool PdfObjectsParser::skipEndOfLine(uint32_t* skipped) {
    PdfBuffer* buffer = getBuffer();
    if (inputUsedUp()) return false;
    PdfBufferIterator it = buffer->begin();
    if (atEnd(it)) return false;
    if (*it == '\r') {
        ++it;
        if (!atEnd(it) && *it == '\n') ++it;
    } else if (*it == '\n') {
        ++it;
    }
    if (atEnd(it)) return false;
    const uint32_t count = it.index();
    if (count && buffer->consumeTo(it) != 0) return false;
    if (skipped) *skipped = count;
    return true;
}

std::unique_ptr<PdfObject> PdfObjectsParser::readNested() {
    if (m_level >= kMaxNesting) return nullptr;
    LevelGuard level(m_level);
    if (!nextToken()) return nullptr;
    switch (getKind()) {
    case kPdfTokenRegular:
        return readValueOrReference();
    case kPdfTokenString:
        return readString();
    case kPdfTokenName:
        return readName();
    case kPdfTokenArray:  // "[", or a stray "]"
        return readArray();
    case kPdfTokenDictionary:  // "<<", or a stray ">>"
        return readDictionaryOrStream();
    default:
        return nullptr;
    }
}

std::unique_ptr<PdfObject> PdfObjectsParser::readValueOrReference() {
    // Look ahead, consuming nothing: whitespace, a run up to the next whitespace (delimiters do
    // not end it), whitespace, then an 'R' makes the three tokens a reference.
    PdfBuffer* buffer = getBuffer();
    PdfBufferIterator it = buffer->begin();
    const bool walkedAll = skipWhitespace(it) && skipToWhitespace(it) && skipWhitespace(it);
    const bool reference = walkedAll && *it == 'R';
    // Where the input ended first, every byte held has been walked.
    const uint64_t walked = walkedAll ? it.index() : buffer->heldCount();
    if (!spendWork(walked)) return nullptr;
    // The look-ahead leaves the token as it was.
    if (!reference) return std::make_unique<PdfValue>(getToken());

    int32_t number = 0;
    number = LeadingInteger(getToken());
    // The generation number and the 'R'; when the 'R' ends the input there is nothing behind.
    if (consumeRegularRun()) consumeRegularRun();
    if (m_depth == 0) return std::make_unique<PdfReference>(number);
    return replaceReference(number);
}

std::unique_ptr<PdfObject> PdfObjectsParser::readString() {
    const std::string& token = getToken();
    if (token != "<" && token != "(") return nullptr;
    const bool hex = token == "<";
    PdfBuffer* buffer = getBuffer();
    PdfBufferIterator it = buffer->begin();
    // Literal strings nest: an inner "(" raises the level, its ")" lowers it. A backslash takes
    // the byte after it out of the count, so "\(" and "\)" stand for themselves; the escapes
    // stay in the stored text.
    int64_t level = 1;
    while (!atEnd(it)) {
        const uint8_t c = *it;
        if (hex) {
            if (c == '>') break;
        } else if (c == '\\') {
            ++it;
            if (atEnd(it)) break;
        } else if (c == '(') {
            ++level;
        } else if (c == ')') {
            if (level == 1) break;
            --level;
        }
        ++it;
    }
    if (atEnd(it)) return nullptr;
    const uint32_t count = it.index();
    if (!spendWork(uint64_t(count) + 1)) return nullptr;
    auto string = std::make_unique<PdfString>(std::string(), hex ? 1 : 0);
    std::string text;
    if (buffer->copyTo(text, it) != 0) return nullptr;
    string->setText(text);
    // The string is complete even when its closing delimiter ends the input.
    if (buffer->consume(count + 1) != 0) setInputUsedUp();
    return string;
}

std::unique_ptr<PdfObject> PdfObjectsParser::readName() {
    PdfBuffer* buffer = getBuffer();
    PdfBufferIterator it = buffer->begin();
    if (!skipWhitespace(it)) return nullptr;
    PdfBufferIterator from = it;
    if (!skipRegular(it)) return nullptr;
    if (!spendWork(it.index())) return nullptr;
    std::string text(1, '/');
    if (buffer->appendRange(text, from, it) != 0) return nullptr;
    auto name = std::make_unique<PdfName>(std::move(text));
    const uint32_t count = it.index();
    if (count) buffer->consume(count);
    return name;
}

std::unique_ptr<PdfObject> PdfObjectsParser::readArray() {
    auto array = std::make_unique<PdfArray>();
    PdfBuffer* buffer = getBuffer();
    while (true) {
        // An element whose closing delimiter ended the input leaves no room for the bracket.
        if (inputUsedUp()) return nullptr;
        PdfBufferIterator it = buffer->begin();
        if (!skipWhitespace(it)) return nullptr;
        if (*it == ']') {
            const uint32_t count = it.index() + 1;
            if (!spendWork(count)) return nullptr;
            // Complete even when the bracket ends the input.
            if (buffer->consume(count) != 0) setInputUsedUp();
            return array;
        }
        std::unique_ptr<PdfObject> element = readNested();
        if (!element) return nullptr;
        array->add(std::move(element));
    }
}

std::unique_ptr<PdfObject> PdfObjectsParser::readDictionaryOrStream() {
    auto dictionary = std::make_unique<PdfDictionary>();
    PdfBuffer* buffer = getBuffer();
    bool inputEnded = false;
    while (true) {
        if (inputUsedUp()) return nullptr;
        PdfBufferIterator it = buffer->begin();
        if (!skipWhitespace(it)) return nullptr;
        if (*it == '>') {
            PdfBufferIterator next = it;
            ++next;
            if (!atEnd(next) && *next == '>') {
                const uint32_t count = it.index() + 2;
                if (!spendWork(count)) return nullptr;
                ++next;
                inputEnded = atEnd(next);
                if (buffer->consume(count) != 0) setInputUsedUp();
                break;
            }
        }
        std::unique_ptr<PdfObject> key = readNested();
        if (!key || key->getType() != kPdfTypeName) return nullptr;
        std::unique_ptr<PdfObject> value = readNested();
        if (!value) return nullptr;
        dictionary->add(std::move(key), std::move(value));
    }
    if (inputEnded) return dictionary;

    // A stream when the next word, up to whitespace, is exactly "stream".
    static const char kStream[] = "stream";
    PdfBufferIterator it = buffer->begin();
    uint64_t walked = 0;
    while (!atEnd(it) && isWhitespace(*it)) {
        ++it;
        ++walked;
    }
    size_t matched = 0;
    while (matched < sizeof(kStream) - 1 && !atEnd(it) && *it == static_cast<uint8_t>(kStream[matched])) {
        ++it;
        ++matched;
    }
    const bool stream = matched == sizeof(kStream) - 1 && !atEnd(it) && isWhitespace(*it);
    if (!spendWork(walked + matched)) return nullptr;
    if (!stream) return dictionary;

    auto result = std::make_unique<PdfStream>();
    result->takeEntries(*dictionary);
    dictionary.reset();
    if (!nextToken()) return nullptr;  // the word "stream"
    if (!skipEndOfLine()) return nullptr;
    result->setDataOffset(buffer->getPosition());
    int32_t length = 0;
    if (result->getInt("/Length", length) != 0) length = 0;
    // A negative length names no data at all: the stream is malformed.
    if (length < 0) return nullptr;
    result->setLength(length);
    // The data is skipped, not read: a file buffer moves on behind it.
    const bool skipped = length == 0 || buffer->consume(static_cast<uint32_t>(length)) == 0;
    // "endstream" must stand exactly where /Length says; it is searched for only in recovery.
    if (skipped && nextToken() && getToken() == "endstream") return result;
    auto* file = dynamic_cast<PdfFileBuffer*>(buffer);
    if (!file || !pdfDoc().recovery()) return nullptr;
    int32_t dataLength = 0, resume = 0;
    if (!FindEndOfData(*file->file(), result->getDataOffset(), dataLength, resume)) return nullptr;
    result->setLength(dataLength);
    file->restart(resume);
    clearInputUsedUp();
    return result;
}

bool PdfObjectsParser::consumeRegularRun() {
    PdfBuffer* buffer = getBuffer();
    PdfBufferIterator it = buffer->begin();
    const bool more = skipWhitespace(it) && skipRegular(it);
    // At the end of the input every byte held has been walked.
    const uint32_t count = more ? it.index() : buffer->heldCount();
    spendWork(count);
    if (count) buffer->consume(count);
    return more;
}

bool PdfObjectsParser::readsObjectHeader(int32_t objectNumber) {
    int32_t number = 0, generation = 0;
    if (!nextToken() || !ReadInteger(getToken(), number, kDigitsOnly) || number != objectNumber) return false;
    if (!nextToken() || !ReadInteger(getToken(), generation, kDigitsOnly)) return false;
    return nextToken() && getToken() == "obj";
}

bool PdfObjectsParser::isBeingLoaded(int32_t objectNumber) const {
    return m_scope && m_scope->chain.contains(objectNumber);
}

std::unique_ptr<PdfObject> PdfObjectsParser::loadIndirect(int32_t objectNumber) {
    auto missing = [objectNumber] { return std::make_unique<PdfNullObject>(objectNumber); };
    // Without a depth limit, a reference back to an object still being loaded is a cycle.
    if (m_depth < 0 && isBeingLoaded(objectNumber)) return missing();
    if (m_level >= kMaxNesting || !spendWork(kLoadCost)) return missing();
    for (bool lookedUpAgain = false;; lookedUpAgain = true) {
        int32_t offset = 0;
        if (pdfDoc().xref().offsetOf(objectNumber, offset) != 0) return loadCompressed(objectNumber);
        // The file buffer of the last object loaded starts again at this one: the same as a new
        // buffer, without making one.
        auto* reused = dynamic_cast<PdfFileBuffer*>(currentBuffer());
        if (reused && reused->file() == &pdfDoc().file()) {
            reused->restart(offset);
            clearInputUsedUp();
        } else {
            setBuffer(nullptr);
            setBuffer(new PdfFileBuffer(&pdfDoc().file(), offset));
        }
        // The object number, the generation number and "obj": unchecked by the reading rules, so
        // that a table whose offsets are off reads whatever stands there; checked in recovery,
        // where a header that is not this object's rebuilds the offset map.
        if (!pdfDoc().recovery()) {
            if (!consumeRegularRun() || !consumeRegularRun() || !consumeRegularRun()) return missing();
            break;
        }
        if (readsObjectHeader(objectNumber)) break;
        if (lookedUpAgain || !pdfDoc().rebuildAfterMiss()) return missing();
        // The rebuild read through parsers of its own; this one starts again at the new offset.
        setBuffer(nullptr);
    }
    std::unique_ptr<PdfObject> object;
    if (m_scope) {
        ChainGuard<LoadChain> chain(m_scope->chain, objectNumber);
        object = readNested();
    } else {
        object = readNested();
    }
    if (!object) return missing();
    object->setObjectNumber(objectNumber);
    return object;
}

std::unique_ptr<PdfObject> PdfObjectsParser::loadCompressed(int32_t objectNumber) {
    std::unique_ptr<PdfObject> missing = std::make_unique<PdfNullObject>(objectNumber);
    PdfCompressedObjects* objects = pdfDoc().compressedObjects();
    if (!objects || !pdfDoc().xref().isCompressed(objectNumber)) return missing;
    setBuffer(nullptr);
    try {
        if (objects->objectText(objectNumber, m_objectText) != 0) return missing;
        // A token that reaches the last byte of memory input is not complete: a space ends the
        // object's last token.
        m_objectText += ' ';
    } catch (const std::bad_alloc&) {
        MemNoteExhausted();
        return missing;
    }
    setBuffer(new PdfDataBuffer(m_objectText.data(), static_cast<uint32_t>(m_objectText.size()), 0));
    std::unique_ptr<PdfObject> object;
    if (m_scope) {
        ChainGuard<LoadChain> chain(m_scope->chain, objectNumber);
        object = readNested();
    } else {
        object = readNested();
    }
    // A stream cannot be stored in an object stream: its data would have to be in the file.
    if (!object || object->getType() == kPdfTypeStream) return missing;
    object->setObjectNumber(objectNumber);
    return object;
}

std::unique_ptr<PdfObject> PdfObjectsParser::replaceReference(int32_t objectNumber) {
    PdfObjectsParser loader(*this);
    if (m_depth > 0) loader.m_depth = m_depth - 1;
    loader.m_scope = m_scope;
    loader.m_workLeft = m_workLeft;
    loader.m_level = m_level;
    return loader.loadIndirect(objectNumber);
}
