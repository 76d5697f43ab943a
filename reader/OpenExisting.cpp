// Opening a file that exists: the cross-reference data, the page tree, the information strings
// as document tags, and whether the driver may modify the file.
#include "reader/OpenExisting.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "handle/DocumentHandle.h"
#include "reader/ArchivalClaim.h"
#include "reader/PageTree.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfTokenizer.h"
#include "pdf/PdfObjectAccess.h"
#include "pdf/PdfObjects.h"
#include "pdf/PdfObjectsParser.h"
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

// What the open had to do beyond the reading rules: a LONG tag each.
int32_t PublishOpenState(ZamPdfDoc* document, const XrefSummary& xref) {
    const int32_t state = (xref.rebuilt ? ZAMPDF_OPEN_STATE_REBUILT : 0) |
                          (xref.ignoredBytes > 0 ? ZAMPDF_OPEN_STATE_INCOMPLETE_UPDATE : 0);
    int32_t result = PublishValues(document, ZAMPDF_TAG_OPEN_STATE, {state});
    if (result == 0) result = PublishValues(document, ZAMPDF_TAG_IGNORED_BYTES, {xref.ignoredBytes});
    return result;
}

// A rebuild of the offset map that a later read sets off (a page object's header missed) is
// told through the open state as the open's own rebuild is.
void TellLaterRebuild(ZamPdfDoc* document) {
    PdfDocument& pdf = *document->pdfDocument;
    std::function<bool()> rebuild = pdf.takeRebuild();
    if (!rebuild) return;
    pdf.setRebuild([document, rebuild] {
        if (!rebuild()) return false;
        const int32_t state = DocumentTagValue(document, ZAMPDF_TAG_OPEN_STATE, 0);
        PublishValues(document, ZAMPDF_TAG_OPEN_STATE, {state | ZAMPDF_OPEN_STATE_REBUILT});
        return true;
    });
}

bool HasProducerMark(const std::string& producer) {
    return producer.find(kProducerMark) != std::string::npos;
}

// Bytes of the file at an offset, through the handle's transfers; false when they cannot all be
// had.
bool ReadAt(ZamPdfDoc* document, int32_t offset, char* bytes, int32_t count) {
    return IOSeek(document, offset, 0) == offset && IOReadExact(document, bytes, count) == 0;
}

// The driver modifies a file only in the structure it writes itself, whatever the producer says:
// a rewrite by another program (object or cross-reference streams, a linearized file, a table
// with a /Prev chain, objects moved) keeps the producer string but not the layout the edits
// rely on. The one cross-reference section is a classic table at its startxref; no object lies
// in an object stream; the first object is no linearization dictionary; the page-tree root
// holds only what the driver writes again (/Type, /Count, /Kids); the catalog, the root and
// every page begin where their entries say (the pages' told by the walk).
bool HasOwnStructure(ZamPdfDoc* document, const XrefSummary& xref, const PageTreeSummary& tree, int32_t fileEnd) {
    PdfXref& offsets = document->pdfDocument->xref();
    if (xref.sections != 1 || offsets.size() != offsets.entries().size()) return false;
    char keyword[5] = {0};
    if (!ReadAt(document, document->xrefOffset, keyword, 4) || std::memcmp(keyword, "xref", 4) != 0) return false;

    int32_t first = -1;
    int32_t firstOffset = INT32_MAX;
    for (const auto& entry : offsets.entries()) {
        if (entry.first > 0 && entry.second > 0 && entry.second < firstOffset) {
            first = entry.first;
            firstOffset = entry.second;
        }
    }
    if (first < 0) return false;
    char head[1024];
    const int32_t headLength = static_cast<int32_t>(
        std::min<int64_t>(sizeof(head), int64_t{fileEnd} - firstOffset));
    if (headLength <= 0 || !ReadAt(document, firstOffset, head, headLength)) return false;
    if (FindBytes(reinterpret_cast<const uint8_t*>(head), headLength, "/Linearized")) return false;

    PdfObjectsParser parser(document->pdfDocument);
    parser.setDepth(0);
    const PdfDictionary* root = AsDictionary(parser.resolve(document->pagesObject));
    if (!root) return false;
    for (size_t i = 0; i < root->getSize(); ++i) {
        const PdfName* key = As<PdfName>(root->getAt(i)->getKey());
        if (!key || (key->getText() != "/Type" && key->getText() != "/Count" && key->getText() != "/Kids")) return false;
    }
    PdfDocument& pdf = *document->pdfDocument;
    return tree.pageHeadersInPlace && HeaderInPlace(pdf, document->rootObject) && HeaderInPlace(pdf, document->pagesObject);
}

}  // namespace

namespace {

// Whether "%PDF-" stands among the first 1024 bytes, where readers look for the header.
bool HasHeader(PdfFile& file) {
    char bytes[1024];
    if (file.seek(0, 0) != 0) return true;
    int32_t got = 0;
    while (got < int32_t(sizeof(bytes))) {
        const int32_t n = file.read(bytes + got, int32_t(sizeof(bytes)) - got);
        if (n <= 0) break;
        got += n;
    }
    return FindText(bytes, static_cast<size_t>(got), "%PDF-") != nullptr;
}

int32_t OpenExisting(ZamPdfDoc* document);

}  // namespace

int32_t OpenExistingDocument(ZamPdfDoc* document) {
    int32_t result = OpenExisting(document);
    PdfDocument& pdf = *document->pdfDocument;
    // Without its header the file is no PDF file at all, whatever else went wrong reading it.
    if (result == ZAMPDF_ERR_FORMAT && !HasHeader(pdf.file())) {
        pdf.clearProblem();
        pdf.noteProblem("no %PDF- header: not a PDF file");
    }
    if (result == 0) pdf.clearProblem();
    return result;
}

namespace {

// The host's password tag into the document's reader for the open: its bytes up to the first NUL;
// none without the tag. The buffer that held them is cleared.
void TakeHostPassword(ZamPdfDoc* document, PdfDocument& pdf) {
    pdf.forgetPassword();
    ZamTag* tag = TagListFind(document->tags, ZAMPDF_TAG_PASSWORD);
    int32_t count = 0;
    if (!tag || TagGetCount(tag, &count) < 0 || count <= 1) return;
    std::vector<char> bytes(static_cast<size_t>(count) + 1, '\0');
    if (TagGetValues(tag, 0, ZAM_ASCII, count, bytes.data()) >= 0) pdf.setPassword(std::string(bytes.data()));
    OPENSSL_cleanse(bytes.data(), bytes.size());
}

// Holds the host's password in the reader for one scope of the open.
class PasswordHold {
public:
    PasswordHold(ZamPdfDoc* document, PdfDocument& pdf) : m_pdf(pdf) { TakeHostPassword(document, pdf); }
    ~PasswordHold() { m_pdf.forgetPassword(); }
    PasswordHold(const PasswordHold&) = delete;
    PasswordHold& operator=(const PasswordHold&) = delete;

private:
    PdfDocument& m_pdf;
};

int32_t OpenExisting(ZamPdfDoc* document) {
    PdfDocument& pdf = *document->pdfDocument;
    pdf.file().setHandle(document->ioHandle);
    document->modified = false;
    document->created = false;

    XrefSummary xref;
    PageTreeSummary tree;
    int32_t result;
    pdf.setRecovery(DocumentTagValue(document, ZAMPDF_TAG_RECOVER, 0) != 0);
    pdf.clearProblem();
    {
        // The cross-reference sections and the page tree are many small objects close together.
        PdfReadAhead readAhead(pdf.file());
        result = readAhead.result();
        // The password is needed until the security state is read, a rebuilt table's included.
        const PasswordHold password(document, pdf);
        if (result == 0) result = OpenForReading(document, &xref);
        document->mediaWidth = document->mediaHeight = 0;
        if (result != 0) return result;
        result = WalkPageTree(document, &tree);
        // An object header missed while the table's objects were read rebuilt the map.
        if (pdf.rebuiltAfterMiss()) xref.rebuilt = true;
        // A table that loads may still give offsets that miss their objects.
        if (result == ZAMPDF_ERR_FORMAT && pdf.recovery() && !xref.rebuilt) {
            pdf.setRebuild(nullptr);
            pdf.clearProblem();
            result = OpenByRebuilding(document, &xref);
            document->mediaWidth = document->mediaHeight = 0;
            tree = PageTreeSummary();
            if (result == 0) result = WalkPageTree(document, &tree);
        }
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
    if (result == 0) result = PublishOpenState(document, xref);
    if (result == 0) TellLaterRebuild(document);
    if (result == 0) result = ReadArchivalClaim(document);
    if (result != 0) return result;

    // The mark alone does not make a file safe to modify: the edits rewrite the root from the
    // page tables and append unencrypted objects, so the file must also have the layout this
    // driver writes (pages the kids of one root, one image each, generation 0 throughout).
    // A file whose table was rebuilt is read as far as it could be guessed: never modified.
    result = IOSeek(document, 0, 2);
    if (result < 0) return result;
    const bool own = HasProducerMark(pdf.info().producer()) && tree.flatUnderRoot && tree.oneImagePerPage &&
                     !xref.generations && !pdf.encrypt().isEncrypted() && document->pageCount > 0 && !xref.rebuilt &&
                     HasOwnStructure(document, xref, tree, result);
    document->foreignFile = !own;
    if (own) {
        result = KeepInformation(document);
        if (result != 0) return result;
    }

    result = IOSeek(document, 0, 2);
    if (result < 0) return result;
    // The document ends where its last complete update does: what follows is written over.
    document->fileLength = xref.ignoredBytes > 0 ? xref.documentEnd : result;
    document->existingLength = document->fileLength;
    document->ignoredBytes = result - document->fileLength;
    document->existingStartXref = xref.startXref;
    result = IOSeek(document, 0, 0);
    if (result >= 0) result = IOSeek(document, document->xrefOffset, 0);
    return result < 0 ? result : 0;
}

}  // namespace
