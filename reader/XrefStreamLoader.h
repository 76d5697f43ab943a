// Cross-reference streams (PDF 1.5) as sections of a file's cross-reference chain: the stream
// object at a section's offset, its entries decoded as the data is inflated and entered into the
// document's map, newest section first as for tables.
#pragma once

#include <cstdint>

class PdfDocument;
class PdfObjectsParser;
class PdfStream;

constexpr int32_t kNotXrefStream = 1;

struct XrefStreamSummary {
    int32_t highestObject = 0;     // highest object number in use or compressed, 0 when none
    int32_t subsectionEnd = 0;     // first number plus count of the last subsection with entries
    bool generations = false;      // an in-use entry with a generation other than 0
};

// The section at offset must be an indirect object "n g obj" whose value is a stream with /Type
// /XRef; parser reads it (its buffer replaced) and keeps the stream in its store, where stream is
// left pointing for the trailer entries. Entries enter the map only for numbers it lacks, as the
// newer sections (and a hybrid file's table before its /XRefStm) were read first. 0; kNotXrefStream
// when the offset holds no such stream (nothing read); ZAMPDF_ERR_FORMAT for a stream with /Type
// /XRef whose layout or entries cannot be read; ZAMPDF_ERR_MEMORY when memory runs out.
int32_t ReadXrefStream(PdfDocument& document, PdfObjectsParser& parser, int32_t offset, PdfStream*& stream,
                       XrefStreamSummary& summary);
