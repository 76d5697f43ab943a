#include "handle/DocumentHandle.h"

#include <new>

#include "pdf/PdfDocument.h"
#include "support/IOLayer.h"
#include "support/Memory.h"

namespace {


// Creates a tag and adds it to the list; a tag the list refused is destroyed again.
int32_t AddNewTag(ZamTagList* list, int32_t id, int32_t type, ZamTag** created) {
    ZamTag* tag = TagCreate(id, type, 0);
    if (!tag) return ZAMPDF_ERR_MEMORY;
    int32_t result = TagListAdd(list, tag);
    if (result < 0) {
        TagDestroy(tag);
        return result;
    }
    if (created) *created = tag;
    return 0;
}

int32_t SetTagValue(ZamTagList* list, int32_t id, int32_t value) {
    ZamTag* tag = TagListFind(list, id);
    return tag ? TagSetValue(tag, value) : ZAMPDF_ERR_FORMAT;
}

int32_t BuildDocumentTags(ZamPdfDoc* document) {
    ZamTagList* tags = document->tags;
    int32_t result = AddNewTag(tags, ZAMPDF_TAG_PAGE_LIST, ZAM_LONG, &document->pageList);
    if (result < 0) return result;
    result = AddNewTag(tags, ZAMPDF_TAG_PAGE_IMAGE_LIST, ZAM_LONG, &document->pageImageList);
    if (result < 0) return result;
    document->imageList = TagCreate(1, ZAM_LONG, 0);
    if (!document->imageList) return ZAMPDF_ERR_MEMORY;
    document->imagePageList = TagCreate(1, ZAM_LONG, 0);
    if (!document->imagePageList) return ZAMPDF_ERR_MEMORY;
    static const int32_t kInformationTags[] = {
        ZAMPDF_TAG_WRITE_TITLE,   ZAMPDF_TAG_WRITE_AUTHOR,   ZAMPDF_TAG_WRITE_SUBJECT, ZAMPDF_TAG_WRITE_KEYWORDS,
        ZAMPDF_TAG_READ_TITLE,    ZAMPDF_TAG_READ_AUTHOR,    ZAMPDF_TAG_READ_SUBJECT,  ZAMPDF_TAG_READ_KEYWORDS,
        ZAMPDF_TAG_READ_CREATOR,  ZAMPDF_TAG_READ_PRODUCER};
    for (int32_t id : kInformationTags) {
        result = AddNewTag(tags, id, ZAM_ASCII, nullptr);
        if (result < 0) return result;
    }
    ZamTag* imageMode = nullptr;
    result = AddNewTag(tags, ZAMPDF_TAG_IMAGE_MODE, ZAM_LONG, &imageMode);
    if (result < 0) return result;
    return TagSetValue(imageMode, ZAMPDF_IMAGE_MODE_FIRST);
}

}  // namespace

void PublishErrorText(ZamPdfDoc* document, const std::string& text) {
    ZamTag* tag = TagListFind(document->tags, ZAMPDF_TAG_ERROR_TEXT);
    if (!tag) {
        if (text.empty()) return;
        tag = TagCreate(ZAMPDF_TAG_ERROR_TEXT, ZAM_ASCII, 0);
        if (!tag) return;
        if (TagListAdd(document->tags, tag) < 0) {
            TagDestroy(tag);
            return;
        }
    }
    TagSetValues(tag, 0, ZAM_ASCII, 0, text.c_str());
}

int32_t DocumentTagValue(ZamPdfDoc* document, int32_t id, int32_t fallback) {
    ZamTag* tag = TagListFind(document->tags, id);
    int32_t value = 0;
    if (!tag || TagGetValue(tag, &value) < 0) return fallback;
    return value;
}

int32_t ArrayTagLastIndex(ZamTag* tag) {
    int32_t count = 0;
    if (!tag || TagGetCount(tag, &count) < 0 || count < 1) return 0;
    return count - 1;
}

int32_t DocumentPageCount(ZamPdfDoc* document) {
    int32_t imageMode = DocumentTagValue(document, ZAMPDF_TAG_IMAGE_MODE, 0);
    if (imageMode == ZAMPDF_IMAGE_MODE_EVERY_IMAGE && document->drawnCounts) return document->drawnTotal;
    return ArrayTagLastIndex(imageMode == ZAMPDF_IMAGE_MODE_EVERY_IMAGE ? document->imageList : document->pageList);
}

void ForgetDrawnCounts(ZamPdfDoc* document) {
    MemFree(document->drawnCounts);
    document->drawnCounts = nullptr;
    document->drawnTotal = 0;
}

// Steps of the release that follow the document close; also undoes a half-built handle.
void ReleaseDocument(ZamPdfDoc* document) {
    if (document->ownsTags && document->tags) TagListDestroy(document->tags);
    MemFree(document->pageTable.rows);
    ForgetDrawnCounts(document);
    if (document->pageNodeTable.rows) {
        for (int32_t i = 0; i <= document->pageNodeTable.lastIndex; ++i)
            MemFree(document->pageNodeTable.rows[i].kids);
        MemFree(document->pageNodeTable.rows);
    }
    if (document->pdfDocument) {
        document->pdfDocument->~PdfDocument();
        MemFree(document->pdfDocument);
    }
    if (document->imageList) TagDestroy(document->imageList);
    if (document->imagePageList) TagDestroy(document->imagePageList);
    MemFree(document);
}

int32_t CreateDocument(ZamPdfDoc** out, ZamTagList* tags) {
    auto* document = static_cast<ZamPdfDoc*>(MemAlloc(sizeof(ZamPdfDoc), kMemZero));
    if (!document) return ZAMPDF_ERR_MEMORY;
    document->openPages.next = document->openPages.previous = &document->openPages;
    document->tags = tags;
    document->pageNodeTable.lastIndex = -1;
    document->ioHandle = -1;

    int32_t result = ZAMPDF_ERR_MEMORY;
    void* storage = MemAlloc(sizeof(PdfDocument), 0);
    if (storage) {
        document->pdfDocument = new (storage) PdfDocument(&document->ioTable);
        document->pageTable.rows =
            static_cast<PageTableRow*>(MemAlloc(sizeof(PageTableRow) * kPageTableRowsAtFirst, kMemZero));
        document->pageNodeTable.rows =
            static_cast<PageNodeRow*>(MemAlloc(sizeof(PageNodeRow) * kPageNodeRowsAtFirst, kMemZero));
        if (document->pageTable.rows && document->pageNodeTable.rows) {
            document->pageTable.capacity = kPageTableRowsAtFirst;
            document->pageNodeTable.capacity = kPageNodeRowsAtFirst;
            IOSetDefaultFunctions(&document->ioTable);
            result = BuildDocumentTags(document);
        }
    }
    if (result < 0) {
        ReleaseDocument(document);
        return result;
    }
    *out = document;
    return 0;
}

int32_t CreateOwnTagList(ZamTagList** out) {
    ZamTagList* list = nullptr;
    int32_t result = TagListCreate(&list);
    if (result < 0) return result;
    if (!list) return ZAMPDF_ERR_MEMORY;
    struct NewTag {
        int32_t id;
        int32_t type;
        int32_t value;
    };
    // Added in this order; the values follow once every tag is in the list.
    static const NewTag kTags[] = {{ZAMPDF_TAG_FILE_NAME, ZAM_ASCII, 0},
                                   {ZAMPDF_TAG_FORMAT, ZAM_LONG, ZAMPDF_FORMAT_PDF},
                                   {ZAMPDF_TAG_IO_ARG3, ZAM_LONG, ZAMPDF_IO_ARG3_DEFAULT},
                                   {ZAMPDF_TAG_IO_ARG4, ZAM_LONG, 0},
                                   {ZAMPDF_TAG_OPEN_FLAGS, ZAM_LONG, ZAMPDF_OPEN_CREATE | ZAMPDF_IO_READ_WRITE},
                                   {ZAMPDF_TAG_BYTE_ORDER, ZAM_SHORT, ZAMPDF_BYTE_ORDER_II}};
    for (const NewTag& tag : kTags) {
        result = AddNewTag(list, tag.id, tag.type, nullptr);
        if (result < 0) break;
    }
    for (size_t i = 1; result >= 0 && i < sizeof(kTags) / sizeof(kTags[0]); ++i)
        result = SetTagValue(list, kTags[i].id, kTags[i].value);
    if (result < 0) {
        TagListDestroy(list);
        return result;
    }
    *out = list;
    return 0;
}

int32_t CutIgnoredBytes(ZamPdfDoc* document) {
    if (document->created || document->ignoredBytes <= 0) return 0;
    int32_t result = IOTruncate(document, document->existingLength);
    if (result == ZAMPDF_ERR_NO_DRIVER) {
        document->fileLength = document->existingLength + document->ignoredBytes;
        result = 0;
    }
    if (result < 0) return result;
    document->ignoredBytes = 0;
    return 0;
}
