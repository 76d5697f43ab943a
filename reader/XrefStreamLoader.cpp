#include "reader/XrefStreamLoader.h"

#include <algorithm>
#include <new>
#include <string>

#include "pdf/PdfFileBuffer.h"
#include "pdf/PdfObjects.h"
#include "pdf/PdfObjectsParser.h"
#include "pdf/PdfXrefStream.h"
#include "pdf/PdfDocument.h"
#include "reader/StreamData.h"
#include "zampdf.h"

namespace {

bool AllDigits(const std::string& token) {
    return !token.empty() && std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct Loading {
    PdfXref& xref;
    PdfXrefStreamDecoder decoder;
    XrefStreamSummary& summary;
};

int32_t Enter(void* context, const XrefStreamEntry& entry) {
    auto* loading = static_cast<Loading*>(context);
    PdfXref& xref = loading->xref;
    const int32_t n = entry.objectNumber;
    const bool used = entry.type == kXrefEntryInUse || entry.type == kXrefEntryCompressed;
    if (xref.contains(n)) return 0;
    switch (entry.type) {
    case kXrefEntryInUse:
        xref.entry(n) = entry.offset;
        if (entry.generation != 0) loading->summary.generations = true;
        break;
    case kXrefEntryCompressed:
        xref.setCompressed(n, PdfCompressedEntry{entry.streamNumber, entry.streamIndex});
        break;
    default:
        // Free, and the types reserved for later, which stand for the null object.
        xref.entry(n) = 0;
        break;
    }
    if (used && n > loading->summary.highestObject) loading->summary.highestObject = n;
    return 0;
}

int32_t Feed(void* context, const uint8_t* data, size_t length) {
    auto* loading = static_cast<Loading*>(context);
    return loading->decoder.feed(data, length, Enter, loading);
}

}  // namespace

int32_t ReadXrefStream(PdfDocument& document, PdfObjectsParser& parser, int32_t offset, PdfStream*& stream,
                       XrefStreamSummary& summary) {
    stream = nullptr;
    if (offset < 0) return kNotXrefStream;
    parser.setBuffer(new PdfFileBuffer(&document.file(), offset));
    // "n g obj": the stream is an indirect object of its own.
    for (int k = 0; k < 2; ++k) {
        if (!parser.nextToken() || !AllDigits(parser.getToken())) return kNotXrefStream;
    }
    if (!parser.nextToken() || parser.getToken() != "obj") return kNotXrefStream;
    // Every entry of a cross-reference stream's dictionary is direct.
    parser.setDepth(0);
    PdfObject* object = parser.parseObject();
    std::string type;
    PdfDictionary* dictionary = AsDictionary(object);
    if (!dictionary || dictionary->getName("/Type", type) != 0 || type != "/XRef") return kNotXrefStream;
    // A cross-reference dictionary without its data (a stream that could not be read).
    PdfStream* found = As<PdfStream>(object);
    if (!found) return ZAMPDF_ERR_FORMAT;

    int32_t widths[3];
    std::vector<XrefSubsection> subsections;
    int32_t result = 0;
    try {
        result = ReadXrefStreamLayout(*found, widths, subsections);
        if (result) return result;
        Loading loading{document.xref(), PdfXrefStreamDecoder(), summary};
        result = loading.decoder.init(widths, subsections);
        if (result) return result;
        // Cross-reference streams are never encrypted.
        result = ReadStreamData(document.file(), *found, found->getLength(), ObjectCipher(), Feed, &loading);
        if (result) return result;
        result = loading.decoder.finish();
        if (result) return result;
    } catch (const std::bad_alloc&) {
        return ZAMPDF_ERR_MEMORY;
    }
    for (const XrefSubsection& subsection : subsections) {
        if (subsection.count > 0) summary.subsectionEnd = subsection.first + subsection.count;
    }
    stream = found;
    return 0;
}
