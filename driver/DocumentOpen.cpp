// The document open: the name and the open arguments from the document tags; an existing file
// goes to the reader, otherwise the writer creates a new one.
#include "driver/DocumentOpen.h"

#include <cstring>
#include <string>

#include "driver/ExportGuard.h"
#include "handle/DocumentHandle.h"
#include "platform/Files.h"
#include "handle/PageArrays.h"
#include "pdf/PdfDocument.h"
#include "reader/OpenExisting.h"
#include "support/IOLayer.h"
#include "writer/DocumentCreate.h"
#include "zampdf.h"

namespace {

constexpr int32_t kDriverOpenBits = ZAMPDF_OPEN_CREATE | ZAMPDF_OPEN_NO_EXISTING;
// The access an open asks for (read, write or both), in the open flags' lowest bits.
constexpr int32_t kAccessBits = 3;
// Defaults for tags a host list given to ZamPdfNew2 lacks: those ZamPdfNew creates.
constexpr int32_t kDefaultOpenFlags = ZAMPDF_OPEN_CREATE | ZAMPDF_IO_READ_WRITE;

// A handle opens one document. Opened again while its file is open, it would lose that file
// unfinished; after its close, its page lists and tables would mix the old pages into the new
// file. A handle whose open failed before it held any page may try again.
bool HoldsADocument(ZamPdfDoc* document) {
    return document->ioHandle >= 0 || document->pagesObject != 0 || document->pageTable.count > 0 ||
           ArrayCount(document->pageList) > 1;
}

int32_t OpenOrCreate(ZamPdfDoc* document, std::string* detail) {
    ZamTagList* tags = document->tags;
    ZamTag* refuse = TagListFind(tags, ZAMPDF_TAG_REFUSE_OPEN);
    int32_t refuseValue = 0;
    if (refuse && TagGetValue(refuse, &refuseValue) >= 0 && refuseValue != 0) return ZAMPDF_ERR_FORMAT;

    // One byte more than a name may have shows a name that does not fit: it is refused rather
    // than cut to the name of some other file.
    char name[kFileNameSize + 1] = {0};
    ZamTag* nameTag = TagListFind(tags, ZAMPDF_TAG_FILE_NAME);
    if (nameTag && TagGetValues(nameTag, 0, ZAM_ASCII, sizeof(name), name) < 0) name[0] = '\0';
    if (std::strlen(name) >= kFileNameSize) return ZAMPDF_ERR_RANGE;
    const int32_t flags = DocumentTagValue(document, ZAMPDF_TAG_OPEN_FLAGS, kDefaultOpenFlags);
    const int32_t format = DocumentTagValue(document, ZAMPDF_TAG_FORMAT, kPdfFormatValue);
    const int32_t argument3 = DocumentTagValue(document, ZAMPDF_TAG_IO_ARG3, ZAMPDF_IO_ARG3_DEFAULT);
    // ZAMPDF_TAG_IO_ARG4 carries the base URL. A LONG cannot hold an address here, so only a text tag
    // gives one; its LONG value still goes to Create as the fourth argument.
    const char* baseUrl = nullptr;
    char baseText[kFileNameSize] = {0};
    int32_t argument4 = 0;
    if (ZamTag* base = TagListFind(tags, ZAMPDF_TAG_IO_ARG4)) {
        // Reading it as text succeeds only for a text tag.
        if (TagGetValues(base, 0, ZAM_ASCII, sizeof(baseText), baseText) >= 0) {
            if (baseText[0]) baseUrl = baseText;
        } else {
            TagGetValue(base, &argument4);
        }
    }
    document->foreignFile = true;

    int32_t opened = ZAMPDF_ERR_OPEN;
    if (!(flags & ZAMPDF_OPEN_NO_EXISTING)) {
        // The I/O layer leaves the reason of a failure it knows in words (a URL's download);
        // an earlier one must not be taken for it.
        platform::ClearLastErrorDetail();
        opened = document->ioTable.Open(name, format, argument3, baseUrl, flags & ~kDriverOpenBits);
        document->ioHandle = opened;
        document->readOnly = (flags & kAccessBits) == ZAMPDF_IO_READ;
        if (opened < 0) *detail = platform::LastErrorDetail();
    }
    if (opened >= 0) {
        const int32_t result = OpenExistingDocument(document);
        if (result < 0) *detail = document->pdfDocument->problem();
        return result;
    }

    document->ioHandle = -1;
    if (!(flags & ZAMPDF_OPEN_CREATE)) return opened;
    if (format != kPdfFormatValue) return ZAMPDF_ERR_FORMAT;
    return CreateNewDocument(document, name, argument3, argument4);
}

}  // namespace

int32_t OpenDocument(ZamPdfDoc* document) {
    // A host table too old or with a slot missing would fail at its first call, possibly half-way
    // through the file: it is refused before any slot is called.
    if (!IOTableUsable(document->ioTable)) {
        document->lastError = ZAMPDF_ERR_RANGE;
        return ZAMPDF_ERR_RANGE;
    }
    // Refused without the failure path below, which would close the document the handle holds.
    if (HoldsADocument(document)) {
        document->lastError = ZAMPDF_ERR_FORMAT;
        return ZAMPDF_ERR_FORMAT;
    }
    std::string detail;
    int32_t result = GuardExport([&] { return OpenOrCreate(document, &detail); }, ZAMPDF_ERR_MEMORY);
    // The reason in words only goes with the code: an open is not failed for want of it.
    GuardExport(
        [&] {
            PublishErrorText(document, result >= 0 ? std::string() : detail);
            return 0;
        },
        0);
    if (result >= 0) {
        if (ZamTag* format = TagListFind(document->tags, ZAMPDF_TAG_FORMAT)) TagSetValue(format, kPdfFormatValue);
        return 0;
    }
    // Nothing of a failed open is finished: the file is closed, and one that this open created
    // is deleted again.
    document->modified = false;
    ZamPdfDocClose(document);
    document->lastError = result;
    return result;
}
