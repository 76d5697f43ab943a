// The filters a stream's data passes through, as its dictionary lists them: /Filter, a name or
// an array of names applied in order, and /DecodeParms, the parameters of each. Every reader of
// a stream's data learns its filters here and decides itself which chains it decodes and where
// it stops (page delivery hands an image compression to the host; content, colour tables and
// the cross-reference and object streams are decoded whole).
#pragma once

#include <cstddef>
#include <cstdint>

class PdfDictionary;

enum class FilterType : int32_t {
    kAsciiHex,
    kAscii85,
    kRunLength,
    kFlate,
    kLzw,
    kCcittFax,
    kDct,
    kJpx,      // JPEG 2000
    kJbig2,
    kUnknown   // a name no decoder is known for (Crypt ...), or not a name
};

struct FilterStage {
    FilterType type;
    bool named;                        // the /Filter entry is a name
    const PdfDictionary* parameters;   // a dictionary (or stream) of decode parameters, or null
    bool parametersMalformed;          // parameters present that are neither a dictionary nor null
};

// The most stages a chain describes; a longer one keeps its count, and every use refuses it
// within its first stages (at most one text encoding and one compression are meaningful).
constexpr size_t kMaxFilterStages = 8;

struct FilterChain {
    enum Form : int32_t {
        kAbsent,   // no /Filter: the stored bytes are the data
        kName,     // one name
        kArray,    // an array of entries (possibly empty)
        kOther     // an entry that is neither a name nor an array
    };
    Form form;
    size_t count;   // stages listed, kept or not
    FilterStage stages[kMaxFilterStages];
};

// How a stream names its filters: the full names of stream dictionaries, or, for images, also
// the abbreviations of inline images (/AHx, /A85, /RL, /Fl, /LZW, /CCF, /DCT) with /F for
// /Filter and /DP for /DecodeParms.
enum class FilterNames : int32_t { kFull, kWithAbbreviations };

// Reads /Filter and /DecodeParms (or /DP) of stream into chain. An array of parameters gives
// stage i its element i (null and missing elements: none); a single dictionary goes with every
// stage.
void ReadFilterChain(const PdfDictionary& stream, FilterNames names, FilterChain& chain);
