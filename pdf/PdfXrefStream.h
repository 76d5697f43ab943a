// The entries of a cross-reference stream (/Type /XRef, PDF 1.5): rows of three big-endian
// fields whose widths /W gives, one row per object number of the /Index subsections (or of
// [0 /Size]). A row's type field is 0 for a free object, 1 for an object at a byte offset with
// its generation, 2 for an object stored in an object stream with the stream's object number
// and the object's index in it; a missing type field means 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class PdfDictionary;

// Object numbers a cross-reference stream may describe: below 2^23, the limit of PDF readers and
// of the three object-number bytes in an object's encryption key.
constexpr int32_t kXrefStreamObjectLimit = 1 << 23;
// The widest field accepted, in bytes: a file offset or an object number never needs more.
constexpr int32_t kXrefStreamMaxFieldWidth = 8;

enum XrefEntryType : int32_t {
    kXrefEntryFree = 0,
    kXrefEntryInUse = 1,        // offset, generation
    kXrefEntryCompressed = 2,   // object stream number, index in the stream
    // A type above 2 stands for the null object: the standard reserves those types for later
    // use, and a reader treats such an object as absent.
    kXrefEntryNull = 3
};

struct XrefStreamEntry {
    int32_t objectNumber;
    int32_t type;              // XrefEntryType
    int32_t offset;            // in use: byte offset of the object's header
    int32_t generation;        // in use: generation number
    int32_t streamNumber;      // compressed: object number of the object stream
    int32_t streamIndex;       // compressed: index of the object in that stream
};

struct XrefSubsection {
    int32_t first;
    int32_t count;
};

// /W, /Index and /Size of a cross-reference stream's dictionary (direct values; a reference
// is not followed). 0, or ZAMPDF_ERR_FORMAT when /W is not an array of three integers from 0 to
// kXrefStreamMaxFieldWidth with a positive sum, /Size not an integer from 0 to the object
// limit, or /Index not an even array of integers whose subsections stay within the limit.
int32_t ReadXrefStreamLayout(const PdfDictionary& dictionary, int32_t widths[3], std::vector<XrefSubsection>& subsections);

// Turns the decoded bytes of the stream into entries, in pieces of any size.
class PdfXrefStreamDecoder {
public:
    // Called for each complete entry; a non-zero result stops the decoding and is returned.
    using EntrySink = int32_t (*)(void* context, const XrefStreamEntry& entry);

    // Widths and subsections as ReadXrefStreamLayout gives them (checked again). 0 or
    // ZAMPDF_ERR_FORMAT.
    int32_t init(const int32_t widths[3], const std::vector<XrefSubsection>& subsections);
    // 0, the sink's result, or ZAMPDF_ERR_FORMAT for a field value out of range (an offset, a
    // generation, a stream number or an index that does not fit, a type 1 offset or a type 2 stream
    // number beyond the object limit); an error is returned again by every later call. Bytes after
    // the last entry are ignored.
    int32_t feed(const uint8_t* data, size_t length, EntrySink sink, void* context);
    // 0 once every entry of the subsections has been delivered; ZAMPDF_ERR_FORMAT when the data
    // ended before (or the decoding failed).
    int32_t finish() const;

    size_t entryCount() const { return m_total; }
    size_t entriesDelivered() const { return m_delivered; }

private:
    int32_t deliverRow(EntrySink sink, void* context);

    int32_t m_widths[3] = {0, 0, 0};
    int32_t m_rowLength = 0;
    std::vector<XrefSubsection> m_subsections;
    size_t m_total = 0;
    size_t m_delivered = 0;
    size_t m_subsection = 0;     // subsection of the next entry
    int32_t m_inSubsection = 0;  // entries of that subsection delivered
    uint8_t m_row[3 * kXrefStreamMaxFieldWidth] = {};
    int32_t m_filled = 0;
    int32_t m_error = 0;
    bool m_ready = false;
};
