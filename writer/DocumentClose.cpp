// The document close: pages still open are finished, then a written document gets its
// information dictionary, its catalog and page-tree root (or its rewritten nodes and pages), the
// cross-reference table and the trailer; the file is closed, and a created file without pages
// deleted.
#include <cstdio>
#include <cstring>
#include <vector>

#include "writer/DocumentClose.h"

#include "handle/DocumentHandle.h"
#include "handle/PageArrays.h"
#include "handle/PageTables.h"
#include "pdf/PdfDocument.h"
#include "platform/Process.h"
#include "support/IOLayer.h"
#include "writer/ArchivalOutput.h"
#include "writer/OutputBuffer.h"
#include "writer/OutputText.h"
#include "writer/PageTreeOutput.h"

namespace {

const char kProducer[] = "Corvale (ZAMPDF Ver.7.5.48)";
constexpr size_t kInformationSize = 256;  // each information value: at most 255 characters
constexpr size_t kEscapedSize = 2 * kInformationSize;

// An information value as the host's tag gives it: at most 255 bytes, empty without the tag.
std::string InformationValue(ZamPdfDoc* document, int32_t id) {
    char text[kInformationSize] = {0};
    ZamTag* tag = TagListFind(document->tags, id);
    if (tag && TagGetValues(tag, 0, ZAM_ASCII, sizeof(text), text) < 0) text[0] = '\0';
    return text;
}

// The creator: the process's command line when it names a program ending in ".exe", in any
// case, and nothing else follows; otherwise the empty text.
std::string CreatorValue() {
    char commandLine[kInformationSize];
    size_t length = platform::ProcessCommandLine(commandLine, sizeof(commandLine));
    if (length < 4 || strncasecmp(commandLine + length - 4, ".exe", 4) != 0) commandLine[0] = '\0';
    return commandLine;
}

InformationValues InformationOf(ZamPdfDoc* document) {
    char date[32];
    platform::LocalPdfDate(date, sizeof(date));
    InformationValues values;
    values.creationDate = date;
    values.producer = kProducer;
    values.creator = CreatorValue();
    values.title = InformationValue(document, ZAMPDF_TAG_WRITE_TITLE);
    values.author = InformationValue(document, ZAMPDF_TAG_WRITE_AUTHOR);
    values.subject = InformationValue(document, ZAMPDF_TAG_WRITE_SUBJECT);
    values.keywords = InformationValue(document, ZAMPDF_TAG_WRITE_KEYWORDS);
    return values;
}

void AddInformation(ZamPdfDoc* document, int32_t object, const InformationValues& values, OutputBuffer& out) {
    char creator[kEscapedSize], title[kEscapedSize], author[kEscapedSize], subject[kEscapedSize],
        keywords[kEscapedSize], producer[kEscapedSize];
    EscapeLiteralString(values.producer.c_str(), producer, sizeof(producer));
    EscapeLiteralString(values.creator.c_str(), creator, sizeof(creator));
    EscapeLiteralString(values.title.c_str(), title, sizeof(title));
    EscapeLiteralString(values.author.c_str(), author, sizeof(author));
    EscapeLiteralString(values.subject.c_str(), subject, sizeof(subject));
    EscapeLiteralString(values.keywords.c_str(), keywords, sizeof(keywords));
    document->pdfDocument->xref().entry(object) = out.position();
    out.format("%d 0 obj\n<<\n/CreationDate (%s)\n/Producer (%s)\n/Creator (%s)\n/Title (%s)\n"
               "/Author (%s)\n/Subject (%s)\n/Keywords (%s)\n>>\nendobj\n",
               object, values.creationDate.c_str(), producer, creator, title, author, subject, keywords);
}

// The root of a new document, its kids taken from the page list: pages deleted are gone and
// moved ones in their new order. /Count is the number of kids, which the page list holds; the
// page count can be higher, counting pages that were opened but never entered into the list.
void AddNewPagesRoot(ZamPdfDoc* document, OutputBuffer& out) {
    const int32_t pages = ArrayCount(document->pageList) - 1;
    document->pdfDocument->xref().entry(document->pagesObject) = out.position();
    out.format("%d 0 obj\n<< /Type /Pages\n/Count %d\n/Kids [", document->pagesObject, pages > 0 ? pages : 0);
    for (int32_t k = 1; k <= pages; ++k) {
        int32_t page = 0;
        TagGetValues(document->pageList, k, ZAM_LONG, 1, &page);
        out.format(" %d 0 R\n", page);
    }
    out.text("]\n");
    out.text(">>\nendobj\n");
}

// Every number from 0 to size - 1 gets an entry: the offset recorded for it, or a free entry when
// none is (numbers 1 to 3 of a new document, those of an old one that an older table listed in use
// at offset 0, where no object can start). The free entries form the free list: entry 0, of
// generation 65535, links to the lowest free number, each free entry to the next one, the last
// back to 0. A number never used keeps its first generation, 0.
void AddCrossReference(ZamPdfDoc* document, int32_t size, OutputBuffer& out) {
    const PdfXref& xref = document->pdfDocument->xref();
    std::vector<long> offsets(static_cast<size_t>(size), 0);
    for (const auto& entry : xref.entries()) {
        if (entry.first > 0 && entry.first < size) offsets[static_cast<size_t>(entry.first)] = entry.second;
    }
    std::vector<int32_t> nextFree(static_cast<size_t>(size), 0);
    for (int32_t n = size - 1, next = 0; n >= 0; --n) {
        nextFree[static_cast<size_t>(n)] = next;
        if (offsets[static_cast<size_t>(n)] == 0) next = n;
    }
    out.format("xref\n0 %d\n", size);
    for (int32_t n = 0; n < size; ++n) {
        const long offset = offsets[static_cast<size_t>(n)];
        if (n == 0 || offset == 0)
            out.format("%010ld %05u %c \n", static_cast<long>(nextFree[static_cast<size_t>(n)]), n == 0 ? 65535u : 0u,
                       'f');
        else
            out.format("%010ld %05u %c \n", offset, 0u, 'n');
    }
}

// What the close appends is gathered and written in blocks, each object recorded at the offset
// it will have; a modified document writes what it has gathered before its page objects are
// read back and its nodes written.
int32_t FinishDocument(ZamPdfDoc* document) {
    PdfXref& xref = document->pdfDocument->xref();
    int32_t result = IOSeek(document, 0, 2);
    if (result < 0) return result;
    OutputBuffer out(document);

    const int32_t information = document->nextObjectNumber;
    document->nextObjectNumber = information + 1;
    const InformationValues values = InformationOf(document);
    const bool archival = document->archival.level != ZAMPDF_PDFA_NONE;
    ArchivalObjects archived{};
    if (archival) {
        result = AddArchivalObjects(document, information, values, out, archived);
        if (result < 0) return result;
    } else {
        AddInformation(document, information, values, out);
    }

    int32_t catalog = 0;
    if (document->newPagesTree) {
        catalog = document->nextObjectNumber;
        xref.entry(catalog) = out.position();
        if (archival)
            AddArchivalCatalog(catalog, document->pagesObject, archived, out);
        else
            out.format("%d 0 obj\n<</Type /Catalog\n/Pages %d 0 R>>\nendobj\n", catalog, document->pagesObject);
        document->nextObjectNumber = catalog + 1;
        AddNewPagesRoot(document, out);
    } else {
        // A catalog that must name new metadata or a new output intent is written again under its
        // number; the root of the file's page tree is the first row of the node table.
        if (archival && archived.catalogChanged && document->rootObject != 0 &&
            document->pageNodeTable.lastIndex >= 0) {
            xref.entry(document->rootObject) = out.position();
            AddArchivalCatalog(document->rootObject, document->pageNodeTable.rows[0].nodeObject, archived, out);
        }
        result = out.flush();
        if (result < 0) return result;
        for (int32_t k = 1; k <= document->pageTable.count; ++k) {
            if (!document->pageTable.rows[k].rewrite) continue;
            result = RewritePageParent(document, k);
            if (result < 0) return result;
        }
        for (int32_t r = 0; r <= document->pageNodeTable.lastIndex; ++r) {
            if (!document->pageNodeTable.rows[r].rewrite) continue;
            result = WritePageNode(document, r);
            if (result < 0) return result;
        }
    }

    const int32_t size = document->nextObjectNumber;
    const int32_t tableOffset = out.position();
    xref.entry(size) = tableOffset;
    AddCrossReference(document, size, out);
    out.format("trailer\n<<\n/Size %d\n/Root %d 0 R\n/Info %d 0 R%s>>\nstartxref\n%ld\n", size,
               document->rootObject != 0 ? document->rootObject : catalog, information,
               archival ? ArchivalTrailerId(document).c_str() : "", static_cast<long>(tableOffset));
    out.text("%%EOF\n");
    result = out.flush();
    if (result < 0) return result;
    document->newPagesTree = false;
    document->xrefOffset = tableOffset;
    return 0;
}

// An edit of an existing file that fails part-way leaves what it appended unreferenced, but the
// reader looks for startxref in the last 100 bytes only. The end of what was appended is
// overwritten, never extended (a full disk allows that), with a startxref of the table the file
// had: the file opens again as it was. When fewer bytes were appended than that line needs, the
// old startxref is still among the last 100 bytes.
void RestoreEndOfFile(ZamPdfDoc* document) {
    if (document->created || document->existingLength <= 0 || document->existingStartXref < 0) return;
    const int32_t end = IOSeek(document, 0, 2);
    if (end < 0) return;
    const int64_t appended = int64_t{end} - document->existingLength;
    char tail[48];
    const int length = std::snprintf(tail, sizeof(tail), "\nstartxref\n%d\n%%%%EOF\n", document->existingStartXref);
    if (length <= 0 || appended < length) return;
    const int32_t size = static_cast<int32_t>(appended < 100 ? appended : 100);
    char block[100];
    std::memset(block, ' ', sizeof(block));
    std::memcpy(block + size - length, tail, static_cast<size_t>(length));
    if (IOSeek(document, end - size, 0) >= 0) IOWriteAll(document, block, size);
}

}  // namespace

int32_t CloseDocument(ZamPdfDoc* document) {
    int32_t result = 0;
    // A handle without a file has nothing more to do: its tags are not even looked at.
    const bool hadFile = document->ioHandle >= 0;
    if (!hadFile) return result;
    if (document->modified) {
        int32_t finished;
        try {
            finished = FinishDocument(document);
        } catch (...) {
            finished = ZAMPDF_ERR_MEMORY;
        }
        if (finished < 0) RestoreEndOfFile(document);
        if (finished < 0 && result == 0) result = finished;
    }
    int32_t closed = document->ioTable.Close(document->ioHandle);
    // A written file whose close fails may not hold what was written.
    if (closed < 0 && document->modified && result == 0) result = closed;
    document->ioHandle = -1;
    document->pdfDocument->file().setHandle(-1);
    document->newPagesTree = false;
    // The page count after the open pages were finished: a page finished here is a page.
    if (document->created && DocumentPageCount(document) == 0) {
        char name[kFileNameSize + 1] = {0};
        ZamTag* tag = TagListFind(document->tags, ZAMPDF_TAG_FILE_NAME);
        if (tag && TagGetValues(tag, 0, ZAM_ASCII, sizeof(name), name) >= 0) document->ioTable.Delete(name, 0);
    }
    return result;
}
