/*
 * Searches a file for an accepted %%EOF marker behind which an update begins but is cut off by the
 * end of the file. CutUpdateSearch::step scans one window per call, to be repeated while it
 * returns kMore, and passes each accepted marker to cutUpdateAt. That walks the objects, tables
 * and trailers behind the marker, with WindowCursor and WalkValue reading the tokens. The walkers
 * share m_window, which load replaces, while the scan keeps its own buffer in m_scan. What cannot
 * be proven to be cut is not reported.
 */
#include "reader/CutUpdate.h"

#include <cstring>
#include <utility>

#include "pdf/PdfDocument.h"
#include "pdf/PdfTokenizer.h"

namespace {

// The forward search reads the file in windows of this size; the walk of an update reads one
// window at each object it does not find in the window it holds, and judges no object larger.
constexpr int32_t kScanWindow = 262144;
constexpr int32_t kWalkWindow = 65536;
// Objects, table subsections and trailers walked behind one marker at most: an update longer
// than that is left unproven rather than read object by object.
constexpr int32_t kWalkSteps = 4096;
// Every table entry is exactly 20 bytes, its end of line included.
constexpr int64_t kEntryLength = 20;

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The percent sign is tested apart because it begins a comment and so ends a token.
bool IsRegular(uint8_t c) { return !PdfTokenizer::isWhitespace(c) && !PdfTokenizer::isDelimiter(c) && c != '%'; }

bool AllDigitsOf(const std::string& token) {
    // Ten digits keep DigitsValue at 9999999999 or less, and even twenty times that fits in 64
    // bits.
    if (token.empty() || token.size() > 10) return false;
    for (const char c : token)
        if (!IsDigit(static_cast<uint8_t>(c))) return false;
    return true;
}

// The token must have passed AllDigitsOf; nothing is checked here.
int64_t DigitsValue(const std::string& token) {
    int64_t value = 0;
    for (const char c : token) value = value * 10 + (c - '0');
    return value;
}

// A cursor over one window of the file: bytes, whitespace and comments, tokens.
class WindowCursor {
public:
    // The cursor refers to the window and does not copy it. After load or hold has replaced the
    // window, a new cursor is needed, since the old one would pair the new bytes with the old
    // start.
    WindowCursor(const std::string& window, int32_t start) : m_window(window), m_start(start) {}
    int32_t end() const { return m_start + static_cast<int32_t>(m_window.size()); }
    bool has(int32_t at) const { return at >= m_start && at < end(); }
    // The offset must satisfy has().
    uint8_t at(int32_t offset) const { return static_cast<uint8_t>(m_window[static_cast<size_t>(offset - m_start)]); }
    // Past whitespace and comments; end() when the window ends first.
    int32_t skipSpace(int32_t offset) const {
        while (has(offset)) {
            const uint8_t c = at(offset);
            // The line end behind a comment is left for the next turn, which skips it as
            // whitespace.
            if (c == '%') {
                while (has(offset) && at(offset) != '\r' && at(offset) != '\n') ++offset;
            } else if (PdfTokenizer::isWhitespace(c)) {
                ++offset;
            } else {
                break;
            }
        }
        return offset;
    }
    // The run of regular bytes at offset; false when the window ends inside it.
    bool regular(int32_t offset, std::string& token, int32_t& next) const {
        next = offset;
        while (has(next) && IsRegular(at(next))) ++next;
        // A token touching the window's end may go on behind it, so it is not returned. A token of
        // no bytes is possible, when offset stands on a delimiter; AllDigitsOf refuses it.
        if (!has(next)) return false;
        token.assign(m_window, static_cast<size_t>(offset - m_start), static_cast<size_t>(next - offset));
        return true;
    }
    // Whether the window holds text at offset; prefix set when the window ends inside it.
    bool startsWith(int32_t offset, const char* text, bool& prefix) const {
        const int32_t length = static_cast<int32_t>(std::strlen(text));
        const int32_t held = end() - offset;
        // With "trai" left in the window, "trailer" sets prefix and the result is false. Nothing
        // left at all counts as a prefix too. The flag is set anew by each call.
        prefix = held < length && held >= 0 &&
                 m_window.compare(static_cast<size_t>(offset - m_start), static_cast<size_t>(held), text,
                                  static_cast<size_t>(held)) == 0;
        return held >= length && m_window.compare(static_cast<size_t>(offset - m_start), static_cast<size_t>(length),
                                                  text) == 0;
    }

private:
    const std::string& m_window;
    int32_t m_start;
};

// What ends an object's value: its endobj, its stream keyword, or neither.
enum class ValueEnd { kEndObject, kStream, kOut, kBad };

// The tokens of an object's value from offset up to endobj or stream at the outer level; the
// outer dictionary's /Length is direct when a number not followed by "G R" follows it.
// With closeEnds, the value ends where its outer dictionary closes (a trailer's dictionary).
ValueEnd WalkValue(const WindowCursor& cursor, int32_t& offset, bool& directLength, int64_t& length,
                   bool closeEnds = false) {
    // Dictionaries, arrays and braces share one depth count; the kinds are not matched against
    // each other.
    int32_t depth = 0;
    // Tokens seen after /Length at the outer dictionary's level (-1: no /Length seen).
    int32_t afterLength = -1;
    // These are the first tokens behind /Length. In "/Length 12 0 R" they are "12", "0" and "R",
    // an indirect length; in "/Length 12/Type/X" they are "12", "/Type" and "/X", a direct one.
    std::string lengthTokens[3];
    directLength = false;
    std::string token;
    for (;;) {
        offset = cursor.skipSpace(offset);
        if (!cursor.has(offset)) return ValueEnd::kOut;
        const uint8_t c = cursor.at(offset);
        const bool lengthLevel = depth == 1;
        if (c == '<' || c == '>') {
            // One byte more is needed to tell "<<" from the start of a hex string.
            if (!cursor.has(offset + 1)) return ValueEnd::kOut;
            if (cursor.at(offset + 1) == c) {
                depth += c == '<' ? 1 : -1;
                offset += 2;
                if (depth < 0) return ValueEnd::kBad;
                if (depth == 0 && closeEnds) return ValueEnd::kEndObject;
                // A bracket ends the collecting, so that later tokens are not taken for a part of
                // the length. In "/Length 12>>" the second token stays empty and the length is
                // direct.
                if (afterLength >= 0 && afterLength < 3) afterLength = 3;
                continue;
            }
            if (c == '>') return ValueEnd::kBad;
            ++offset;
            while (cursor.has(offset) && cursor.at(offset) != '>') ++offset;
            if (!cursor.has(offset)) return ValueEnd::kOut;
            ++offset;
            // The string's content does not matter, but it must count as one token behind /Length.
            token = "<>";
        } else if (c == '[' || c == ']' || c == '{' || c == '}') {
            depth += c == '[' || c == '{' ? 1 : -1;
            ++offset;
            if (depth < 0) return ValueEnd::kBad;
            if (afterLength >= 0 && afterLength < 3) afterLength = 3;
            continue;
        } else if (c == '(') {
            // Counts nested parentheses, the opening one included. A backslash skips the byte
            // behind it, so in "(a(b)\))" the count goes 1, 2, 1, and the last parenthesis brings
            // it to 0.
            int32_t open = 0;
            for (;;) {
                if (!cursor.has(offset)) return ValueEnd::kOut;
                const uint8_t s = cursor.at(offset++);
                if (s == '\\') {
                    ++offset;
                } else if (s == '(') {
                    ++open;
                } else if (s == ')' && --open == 0) {
                    break;
                }
            }
            token = "()";
        } else if (c == ')') {
            return ValueEnd::kBad;
        } else {
            // A name's slash is itself a delimiter, so the run of regular bytes is read from
            // behind it and the slash put back.
            const int32_t from = c == '/' ? offset + 1 : offset;
            int32_t next = 0;
            if (!cursor.regular(from, token, next)) return ValueEnd::kOut;
            if (c == '/') token.insert(0, 1, '/');
            offset = next;
            // These keywords count at the outer level alone; inside a dictionary or array they are
            // tokens like others.
            if (depth == 0) {
                if (token == "endobj") return ValueEnd::kEndObject;
                if (token == "stream") {
                    if (afterLength > 0) {
                        const bool indirect = afterLength >= 3 && AllDigitsOf(lengthTokens[1]) && lengthTokens[2] == "R";
                        directLength = AllDigitsOf(lengthTokens[0]) && !indirect;
                        if (directLength) length = DigitsValue(lengthTokens[0]);
                    }
                    return ValueEnd::kStream;
                }
                // One of these words before the value has ended means that another structure has
                // begun, not that the file was cut.
                if (token == "obj" || token == "endstream" || token == "xref" || token == "trailer" ||
                    token == "startxref")
                    return ValueEnd::kBad;
            }
        }
        if (!lengthLevel) continue;
        if (afterLength >= 0 && afterLength < 3) {
            // The /Length key itself is not stored; collecting starts with the token behind it,
            // and a second /Length is ignored.
            lengthTokens[afterLength++] = token;
        } else if (token == "/Length" && afterLength < 0) {
            afterLength = 0;
        }
    }
}

}  // namespace

// The callback is given the offset of a %%EOF; a marker it refuses has no effect on the search.
CutUpdateSearch::CutUpdateSearch(PdfFile& file, int32_t size, std::function<bool(int32_t)> acceptsMarker)
    : m_file(file), m_size(size), m_acceptsMarker(std::move(acceptsMarker)) {}

bool CutUpdateSearch::load(int32_t offset, int32_t count) {
    if (offset < 0 || offset > m_size) return false;
    // The count is clipped to the file's end, so a window that reaches m_size shows that no more
    // bytes exist; outOfBytes relies on this.
    if (count > m_size - offset) count = m_size - offset;
    m_window.assign(static_cast<size_t>(count), '\0');
    m_windowStart = offset;
    if (count == 0) return true;
    if (m_file.seek(offset, 0) != offset) return false;
    int32_t got = 0;
    while (got < count) {
        const int32_t n = m_file.read(&m_window[static_cast<size_t>(got)], count - got);
        // The count lies within the file's size, so a read of nothing is a failure and not a
        // normal end.
        if (n <= 0) return false;
        got += n;
    }
    return true;
}

// Keeps the window when it reaches the file's end or still has 32768 bytes from offset on;
// otherwise reads a new one that starts at offset. The walkers thus begin with a good stretch
// ahead of them.
bool CutUpdateSearch::hold(int32_t offset) {
    const int32_t windowEnd = m_windowStart + static_cast<int32_t>(m_window.size());
    if (offset >= m_windowStart && offset <= windowEnd && (windowEnd == m_size || windowEnd - offset >= kWalkWindow / 2))
        return true;
    return load(offset, kWalkWindow);
}

// Running out of bytes proves a cut only when the window reaches the end of the file. Otherwise
// the item is just larger than the window.
CutUpdateSearch::Walk CutUpdateSearch::outOfBytes() const {
    return m_windowStart + static_cast<int32_t>(m_window.size()) >= m_size ? kCut : kUnproven;
}

CutUpdateSearch::Step CutUpdateSearch::step(int32_t limit) {
    static const char kMarker[] = "%%EOF";
    constexpr int32_t kMarkerLength = sizeof(kMarker) - 1;
    if (limit > m_size) limit = m_size;
    if (m_scanFrom >= limit) return kNone;
    // A marker may start in this window and end in the next one.
    const int32_t windowEnd = limit - m_scanFrom > kScanWindow ? m_scanFrom + kScanWindow : limit;
    // Four more bytes are read so that a marker starting on the window's last byte is complete.
    // With a limit of 300000 in a larger file, the first window ends at 262144 and the read at
    // 262148. Comparing by subtraction avoids an overflow near the largest offset.
    const int32_t readEnd = m_size - windowEnd >= kMarkerLength - 1 ? windowEnd + kMarkerLength - 1 : m_size;
    m_scan.assign(static_cast<size_t>(readEnd - m_scanFrom), '\0');
    // A window that cannot be read ends the search with the same result as having found nothing.
    if (m_file.seek(m_scanFrom, 0) != m_scanFrom) return kNone;
    for (int32_t got = 0; got < readEnd - m_scanFrom;) {
        const int32_t n = m_file.read(&m_scan[static_cast<size_t>(got)], readEnd - m_scanFrom - got);
        if (n <= 0) return kNone;
        got += n;
    }
    const int32_t scanStart = m_scanFrom;
    m_scanFrom = windowEnd;
    const char* bytes = m_scan.data();
    const char* const starts = bytes + (windowEnd - scanStart);
    // Bytes before this window's first accepted marker follow the last one accepted before it.
    const char* checkedFrom = bytes;
    for (const char* at = bytes; at < starts;) {
        const void* hit = memmem(at, static_cast<size_t>(bytes + m_scan.size() - at), kMarker, kMarkerLength);
        const char* found = static_cast<const char*>(hit);
        // A marker starting at or behind this point belongs to the next window and would otherwise
        // be judged twice.
        if (!found || found >= starts) break;
        const int32_t marker = scanStart + static_cast<int32_t>(found - bytes);
        at = found + kMarkerLength;
        if (!m_acceptsMarker(marker)) continue;
        m_lastAccepted = marker;
        // The flag speaks of the bytes behind the newest accepted marker, so each accepted one
        // resets it.
        m_contentAfterLast = false;
        checkedFrom = at;
        // The update behind it starts after the marker's line.
        if (cutUpdateAt(marker + kMarkerLength)) {
            m_marker = marker;
            return kFound;
        }
    }
    // Once other bytes than whitespace are seen the flag stays set, and later windows need no
    // check until another marker is accepted.
    if (m_lastAccepted >= 0 && !m_contentAfterLast) {
        for (const char* c = checkedFrom; c < starts && !m_contentAfterLast; ++c)
            m_contentAfterLast = !PdfTokenizer::isWhitespace(static_cast<uint8_t>(*c));
    }
    return m_scanFrom >= limit ? kNone : kMore;
}

// True when the file ends inside an item or after at least one whole item. A marker followed by
// nothing but whitespace gives false, and so does an update that is complete with its own
// startxref and %%EOF.
bool CutUpdateSearch::cutUpdateAt(int32_t offset) {
    int32_t at = offset;
    bool objects = false;
    for (int32_t steps = 0; steps < kWalkSteps; ++steps) {
        if (at >= m_size) return objects;
        // The last item may have ended near or beyond the window's end, so the window is checked
        // before each walk and the cursor is built afterwards.
        if (!hold(at)) return false;
        const WindowCursor cursor(m_window, m_windowStart);
        const int32_t start = cursor.skipSpace(at);
        if (!cursor.has(start)) {
            if (outOfBytes() == kCut) return objects;
            return false;
        }
        // Whitespace and comments read: each walk starts at the thing itself.
        at = start;
        bool prefix = false;
        Walk walk = kUnproven;
        const uint8_t c = cursor.at(at);
        if (IsDigit(c)) {
            walk = walkObject(at);
        } else if (cursor.startsWith(at, "xref", prefix)) {
            walk = walkTable(at);
        } else if (cursor.startsWith(at, "trailer", prefix)) {
            walk = walkTrailer(at);
        } else if (cursor.startsWith(at, "startxref", prefix)) {
            // This walk never returns kWhole, so a startxref ends the loop.
            walk = walkStartXref(at);
        } else {
            // The file ends inside one of the keywords.
            bool inKeyword = false;
            for (const char* keyword : {"xref", "trailer", "startxref"}) {
                cursor.startsWith(at, keyword, prefix);
                inKeyword = inKeyword || prefix;
            }
            // Even the first thing behind a marker may be such a stump: a file ending in "tra" is
            // cut.
            return inKeyword && outOfBytes() == kCut;
        }
        if (walk == kCut) return true;
        if (walk != kWhole) return false;
        objects = true;
    }
    // The step limit was reached without meeting the file's end, so nothing is proven.
    return false;
}

// Moves at behind the object when it is whole and leaves it alone otherwise. Of a stream with a
// direct length the data is jumped over, not read.
CutUpdateSearch::Walk CutUpdateSearch::walkObject(int32_t& at) {
    const WindowCursor cursor(m_window, m_windowStart);
    // "N G obj"
    std::string number;
    std::string generation;
    std::string keyword;
    int32_t next = 0;
    if (!cursor.regular(at, number, next)) return outOfBytes();
    if (!AllDigitsOf(number)) return kUnproven;
    int32_t offset = cursor.skipSpace(next);
    if (!cursor.has(offset)) return outOfBytes();
    // When offset equals next, the number ran straight into a delimiter, as in "7/", and this is
    // no object header.
    if (offset == next || !cursor.regular(offset, generation, next)) return cursor.has(offset) && offset != next ? outOfBytes() : kUnproven;
    if (!AllDigitsOf(generation)) return kUnproven;
    offset = cursor.skipSpace(next);
    if (!cursor.has(offset)) return outOfBytes();
    if (offset == next) return kUnproven;
    bool prefix = false;
    if (!cursor.startsWith(offset, "obj", prefix)) return prefix ? outOfBytes() : kUnproven;
    offset += 3;
    bool directLength = false;
    int64_t length = 0;
    switch (WalkValue(cursor, offset, directLength, length)) {
    case ValueEnd::kOut:
        return outOfBytes();
    case ValueEnd::kBad:
        return kUnproven;
    case ValueEnd::kEndObject:
        at = offset;
        return kWhole;
    case ValueEnd::kStream:
        break;
    }
    // The data starts after the end of line behind "stream".
    if (!cursor.has(offset)) return outOfBytes();
    if (cursor.at(offset) == '\r') {
        ++offset;
        if (!cursor.has(offset)) return outOfBytes();
    }
    // A carriage return must be followed by a line feed; alone it does not start the data.
    if (cursor.at(offset) != '\n') return kUnproven;
    ++offset;
    // An indirect length would have to be looked up in another object, so the end of the data is
    // not known here.
    if (!directLength) return kUnproven;
    // The length may have ten digits, so the sum needs 64 bits; it is narrowed only after it is
    // known to lie below m_size.
    const int64_t dataEnd = int64_t{offset} + length;
    // Data that ends exactly at the file's end is cut as well, because endstream is still to come.
    if (dataEnd >= m_size) return kCut;
    // endstream and endobj behind the data.
    if (!load(static_cast<int32_t>(dataEnd), 64)) return kUnproven;
    const WindowCursor tail(m_window, m_windowStart);
    int32_t after = tail.skipSpace(m_windowStart);
    for (const char* keyword : {"endstream", "endobj"}) {
        if (!tail.has(after)) return outOfBytes();
        if (!tail.startsWith(after, keyword, prefix)) return prefix ? outOfBytes() : kUnproven;
        after = tail.skipSpace(after + static_cast<int32_t>(std::strlen(keyword)));
    }
    at = after;
    return kWhole;
}

CutUpdateSearch::Walk CutUpdateSearch::walkTable(int32_t& at) {
    int32_t offset = at + 4;
    for (;;) {
        if (offset >= m_size) return kCut;
        if (!hold(offset)) return kUnproven;
        const WindowCursor cursor(m_window, m_windowStart);
        offset = cursor.skipSpace(offset);
        if (!cursor.has(offset)) return outOfBytes();
        bool prefix = false;
        // The position is left on the keyword and not behind it, so that cutUpdateAt hands the
        // trailer to walkTrailer next.
        if (cursor.startsWith(offset, "trailer", prefix)) {
            at = offset;
            return kWhole;
        }
        if (prefix) return outOfBytes();
        // A subsection header "first count", its entries behind its end of line.
        std::string first;
        std::string count;
        int32_t next = 0;
        if (!cursor.regular(offset, first, next)) return outOfBytes();
        // The first object number only has to be a number; its value plays no part in the walk.
        if (!AllDigitsOf(first)) return kUnproven;
        offset = next;
        while (cursor.has(offset) && (cursor.at(offset) == ' ' || cursor.at(offset) == '\t')) ++offset;
        if (!cursor.regular(offset, count, next)) return outOfBytes();
        if (!AllDigitsOf(count)) return kUnproven;
        offset = next;
        while (cursor.has(offset) && (cursor.at(offset) == ' ' || cursor.at(offset) == '\t')) ++offset;
        if (!cursor.has(offset)) return outOfBytes();
        // The header may end in a carriage return, a line feed or both. The entries are measured
        // from the byte behind it, so a miscounted line end would shift the jump.
        if (cursor.at(offset) == '\r') {
            ++offset;
            if (cursor.has(offset) && cursor.at(offset) == '\n') ++offset;
        } else if (cursor.at(offset) == '\n') {
            ++offset;
        } else {
            return kUnproven;
        }
        // The entries are jumped over unread: a header "0 6" whose entries start at 1000 leads to
        // 1120.
        const int64_t entriesEnd = int64_t{offset} + DigitsValue(count) * kEntryLength;
        // A table that ends with the file still lacks its trailer.
        if (entriesEnd >= m_size) return kCut;
        offset = static_cast<int32_t>(entriesEnd);
    }
}

CutUpdateSearch::Walk CutUpdateSearch::walkTrailer(int32_t& at) {
    const WindowCursor cursor(m_window, m_windowStart);
    int32_t offset = cursor.skipSpace(at + 7);
    if (!cursor.has(offset)) return outOfBytes();
    bool prefix = false;
    if (!cursor.startsWith(offset, "<<", prefix)) return prefix ? outOfBytes() : kUnproven;
    // Both values are needed for the call and not used afterwards.
    bool directLength = false;
    int64_t length = 0;
    // The last argument makes the value end where its dictionary closes, as no endobj follows a
    // trailer.
    switch (WalkValue(cursor, offset, directLength, length, true)) {
    case ValueEnd::kOut:
        return outOfBytes();
    case ValueEnd::kEndObject:
        at = offset;
        return kWhole;
    default:
        return kUnproven;
    }
}

// The position is not handed back, since no further item is walked after this one.
CutUpdateSearch::Walk CutUpdateSearch::walkStartXref(int32_t at) {
    const WindowCursor cursor(m_window, m_windowStart);
    int32_t offset = cursor.skipSpace(at + 9);
    std::string number;
    int32_t next = 0;
    if (!cursor.has(offset)) return outOfBytes();
    if (!cursor.regular(offset, number, next)) return outOfBytes();
    if (!AllDigitsOf(number)) return kUnproven;
    // Whitespace is skipped here without skipSpace, which would take %%EOF for a comment and pass
    // over it.
    offset = next;
    while (cursor.has(offset) && PdfTokenizer::isWhitespace(cursor.at(offset))) ++offset;
    if (!cursor.has(offset)) return outOfBytes();
    // A %%EOF here ends a whole update: the search meets it as a marker of its own.
    bool prefix = false;
    if (cursor.startsWith(offset, "%%EOF", prefix)) return kUnproven;
    // A file that ends in "%%E" or directly behind the number's whitespace is cut; other text
    // there proves nothing.
    return prefix ? outOfBytes() : kUnproven;
}
