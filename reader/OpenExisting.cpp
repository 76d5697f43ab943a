// Opening a file that exists: the cross-reference data, the page tree, the information strings
// as document tags, and whether the driver may modify the file.
#include "reader/OpenExisting.h"

#include <cstring>
#include <string>
#include <vector>

#include "reader/PageTree.h"
#include "pdf/PdfDocument.h"
#include "reader/XrefLoader.h"
#include "support/IOLayer.h"

namespace {

// The start of the /Producer text the driver writes into every file it finishes.
const char kProducerMark[] = "Corvale (ZAMPDF";

// The text with a terminating NUL, bytes after a NUL included: a UTF-16 string keeps all of them.
int32_t PublishText(ZamPdfDoc* document, int32_t id, const std::string& text) {
    ZamTag* tag = TagListFind(document->tags, id);
    if (!tag) return 0;
    if (text.size() >= static_cast<size_t>(INT32_MAX)) return ZAMPDF_ERR_MEMORY;
    const int32_t count = static_cast<int32_t>(text.size()) + 1;
    int32_t result = TagSetCount(tag, count);
    if (result >= 0) result = TagSetValues(tag, 0, ZAM_ASCII, count, text.c_str());
    return result < 0 ? result : 0;
}

int32_t PublishInformation(ZamPdfDoc* document) {
    const PdfInfo& info = document->pdfDocument->info();
    const struct {
        int32_t id;
        const std::string& text;
    } strings[] = {
        {ZAMPDF_TAG_READ_TITLE, info.title()},       {ZAMPDF_TAG_READ_AUTHOR, info.author()},
        {ZAMPDF_TAG_READ_SUBJECT, info.subject()},   {ZAMPDF_TAG_READ_CREATOR, info.creator()},
        {ZAMPDF_TAG_READ_PRODUCER, info.producer()}, {ZAMPDF_TAG_READ_KEYWORDS, info.keywords()},
    };
    for (const auto& string : strings) {
        int32_t result = PublishText(document, string.id, string.text);
        if (result != 0) return result;
    }
    return 0;
}

// A LONG array tag of the document's list, created when the list has none, holding the values.
int32_t PublishValues(ZamPdfDoc* document, int32_t id, const std::vector<int32_t>& values) {
    ZamTag* tag = TagListFind(document->tags, id);
    if (!tag) {
        tag = TagCreate(id, ZAM_LONG, 0);
        if (!tag) return ZAMPDF_ERR_MEMORY;
        int32_t result = TagListAdd(document->tags, tag);
        if (result < 0) {
            TagDestroy(tag);
            return result;
        }
    }
    if (values.size() >= static_cast<size_t>(INT32_MAX)) return ZAMPDF_ERR_MEMORY;
    const int32_t count = static_cast<int32_t>(values.size());
    int32_t result = TagSetCount(tag, count);
    if (result >= 0 && count > 0) result = TagSetValues(tag, 0, ZAM_LONG, count, values.data());
    return result < 0 ? result : 0;
}

// The strings a modified file gets in its new information dictionary are the host's write tags.
// Those the host has not set keep the file's own, so that an edit does not lose them; the
// dictionary holds at most 255 bytes of each, without zero bytes.
int32_t KeepInformation(ZamPdfDoc* document) {
    const PdfInfo& info = document->pdfDocument->info();
    const struct {
        int32_t id;
        const std::string& text;
    } strings[] = {{ZAMPDF_TAG_WRITE_TITLE, info.title()},
                   {ZAMPDF_TAG_WRITE_AUTHOR, info.author()},
                   {ZAMPDF_TAG_WRITE_SUBJECT, info.subject()},
                   {ZAMPDF_TAG_WRITE_KEYWORDS, info.keywords()}};
    for (const auto& string : strings) {
        ZamTag* tag = TagListFind(document->tags, string.id);
        if (!tag || string.text.empty() || string.text.size() > 255 || string.text.find('\0') != std::string::npos)
            continue;
        char first[2] = {0, 0};
        if (TagGetValues(tag, 0, ZAM_ASCII, sizeof(first), first) >= 0 && first[0] != '\0') continue;
        int32_t result = TagSetValues(tag, 0, ZAM_ASCII, 0, string.text.c_str());
        if (result < 0) return result;
    }
    return 0;
}

bool HasProducerMark(const std::string& producer) {
    return producer.find(kProducerMark) != std::string::npos;
}

}  // namespace

int32_t OpenExistingDocument(ZamPdfDoc* document) {
    PdfDocument& pdf = *document->pdfDocument;
    pdf.file().setHandle(document->ioHandle);
    document->modified = false;
    document->created = false;

    XrefSummary xref;
    PageTreeSummary tree;
    int32_t result;
    {
        // The cross-reference sections and the page tree are many small objects close together.
        PdfReadAhead readAhead(pdf.file());
        result = readAhead.result();
        if (result == 0) result = OpenForReading(document, &xref);
        document->mediaWidth = document->mediaHeight = 0;
        if (result != 0) return result;
        result = WalkPageTree(document, &tree);
        if (result != 0) return result;
    }
    result = PublishInformation(document);
    if (result != 0) return result;
    const PdfEncrypt& encrypt = pdf.encrypt();
    const std::vector<int32_t> encryption = {
        encrypt.isEncrypted() ? encrypt.revision() : 0,
        encrypt.isEncrypted() ? static_cast<int32_t>(encrypt.fileKeyLength() * 8) : 0,
        encrypt.isEncrypted() ? static_cast<int32_t>(encrypt.streamMethod()) : 0};
    result = PublishValues(document, ZAMPDF_TAG_ENCRYPTION, encryption);
    if (result == 0) result = PublishValues(document, ZAMPDF_TAG_MEDIA_BOXES, tree.mediaBoxes);
    if (result != 0) return result;

    // The mark alone does not make a file safe to modify: the edits rewrite the root from the
    // page tables and append unencrypted objects, so the file must also have the layout this
    // driver writes (pages the kids of one root, one image each, generation 0 throughout).
    const bool own = HasProducerMark(pdf.info().producer()) && tree.flatUnderRoot && tree.oneImagePerPage &&
                     !xref.generations && !pdf.encrypt().isEncrypted() && document->pageCount > 0;
    document->foreignFile = !own;
    if (own) {
        result = KeepInformation(document);
        if (result != 0) return result;
    }

    result = IOSeek(document, 0, 2);
    if (result < 0) return result;
    document->fileLength = result;
    document->existingLength = result;
    document->existingStartXref = xref.startXref;
    result = IOSeek(document, 0, 0);
    if (result >= 0) result = IOSeek(document, document->xrefOffset, 0);
    return result < 0 ? result : 0;
}
