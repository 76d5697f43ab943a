// An update cut short (an edit killed while it wrote its objects) behind the last complete update
// of a file, found from the front of the file by the structure of the update that follows each
// complete one, so that the length of the cut tail does not matter: its stream data is jumped by
// the streams' /Length, never read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class PdfFile;

// Looks forward through the file for the "%%EOF" after which an update cut short begins, one
// window a step. A marker counts when the caller's test accepts it (a startxref before it) and
// the bytes after its line walk as the start of an update that runs into the end of the file
// before it is whole:
// - after whitespace and comments, objects "N G obj ... endobj", a stream jumped over by its
//   direct /Length and followed by endstream and endobj; a cross-reference table jumped over by
//   the 20-byte entries its subsection headers count; a trailer dictionary; a startxref whose
//   %%EOF follows within the same window;
// - the update is cut when the end of the file comes inside any of these (a stream whose data
//   reaches it, a header or dictionary it breaks off, a table, trailer or startxref not whole),
//   or after whole objects with no table yet.
// Anything else (other bytes, a stream with an indirect /Length, which only its endstream could
// delimit, an object larger than a window) proves nothing, and the search goes on past the
// marker; a complete update behind a marker (its own startxref and %%EOF reached) does too.
class CutUpdateSearch {
public:
    enum Step { kMore, kFound, kNone };

    CutUpdateSearch(PdfFile& file, int32_t size, std::function<bool(int32_t)> acceptsMarker);

    // One window of the search among the markers that start before limit: kFound with marker()
    // set, kNone once limit is reached (or a read failed), kMore otherwise.
    Step step(int32_t limit);
    // Where the "%%EOF" after which the cut update begins starts.
    int32_t marker() const { return m_marker; }
    // Once limit is reached: the newest marker before it that the caller's test accepted (-1:
    // none), and whether bytes other than whitespace follow it before limit.
    int32_t lastAccepted() const { return m_lastAccepted; }
    bool contentAfterLast() const { return m_contentAfterLast; }
    // Markers that start before this have been looked at.
    int32_t scanned() const { return m_scanFrom; }

    // Whether the bytes from offset on are the start of an update cut short, by the rules above.
    bool cutUpdateAt(int32_t offset);

private:
    enum Walk { kCut, kUnproven, kWhole };
    // The bytes at [offset, offset + count) into the window (fewer at the end of the file).
    bool load(int32_t offset, int32_t count);
    // The window moved to offset unless it holds offset and half a window behind it already.
    bool hold(int32_t offset);
    Walk walkObject(int32_t& at);
    Walk walkTable(int32_t& at);
    Walk walkTrailer(int32_t& at);
    Walk walkStartXref(int32_t at);
    // The end of the window reached: cut when it is the end of the file.
    Walk outOfBytes() const;

    PdfFile& m_file;
    int32_t m_size;
    std::function<bool(int32_t)> m_acceptsMarker;
    int32_t m_scanFrom = 0;
    int32_t m_marker = -1;
    int32_t m_lastAccepted = -1;
    bool m_contentAfterLast = false;
    std::string m_scan;
    // The walk's window of the file and where it starts.
    std::string m_window;
    int32_t m_windowStart = 0;
};
