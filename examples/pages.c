/* pages: a small host of the zampdf driver.
 *
 *     pages FILE.pdf [OUT]
 *
 * Opens FILE.pdf for reading, prints its information strings, its page count and every tag of
 * every page, and, when OUT is given, copies the stored image bytes of page 1 to OUT (compressed
 * data stays compressed: ZAMPDF_TAG_COMPRESSION says how to decode it). It reaches the driver only
 * through the table that ZamIFSetup fills, and the attributes only through the tag library.
 */
#include <stdio.h>
#include <string.h>

#include <zampdf.h>

static ZamPdfFunctions pdf;

static const char* TypeName(int32_t type) {
    switch (type) {
    case ZAM_ASCII: return "ASCII";
    case ZAM_SHORT: return "SHORT";
    case ZAM_LONG: return "LONG";
    case ZAM_RATIONAL: return "RATIONAL";
    default: return "?";
    }
}

/* One line per tag: id, type, element count and the first elements. Values are read through the
 * driver, which fetches them from the file when the host has marked the tag that way. */
static void PrintTag(ZamPdfPage* page, ZamTag* tag) {
    int32_t id = 0, type = 0, count = 0, k;
    TagGetId(tag, &id, &type);
    TagGetCount(tag, &count);
    printf("  %d %s[%d]", id, TypeName(type), count);
    for (k = 0; k < count && k < 4; ++k) {
        if (type == ZAM_RATIONAL) {
            uint32_t ratio[2];
            if (pdf.PageGetData(page, tag, k, type, 1, ratio) == 0) printf(" %u/%u", ratio[0], ratio[1]);
        } else if (type == ZAM_SHORT) {
            uint16_t value;
            if (pdf.PageGetData(page, tag, k, type, 1, &value) == 0) printf(" %u", value);
        } else if (type == ZAM_LONG) {
            int32_t value;
            if (pdf.PageGetData(page, tag, k, type, 1, &value) == 0) printf(" %d", value);
        }
    }
    printf("%s\n", count > 4 && type != ZAM_ASCII ? " ..." : "");
}

/* Copies the page's image bytes to out; returns the byte count or a negative error. */
static long CopyImage(ZamPdfDoc* doc, ZamPdfPage* page, FILE* out) {
    unsigned char buffer[16384];
    long total = 0;
    for (;;) {
        int32_t n = pdf.PageRead(page, buffer, (int32_t)sizeof buffer);
        if (n < 0) return pdf.Error(doc) == ZAMPDF_ERR_NO_DATA ? total : pdf.Error(doc);
        if (fwrite(buffer, 1, (size_t)n, out) != (size_t)n) return ZAMPDF_ERR_WRITE;
        total += n;
    }
}

int main(int argc, char** argv) {
    static const char* const kInfo[] = {"Title", "Author", "Subject", "Creator", "Keywords", "Producer"};
    static const int32_t kInfoTags[] = {5856, 5857, 5858, 5859, 5860, 5861};
    int32_t version = 0, result = 0, pages, number, i;
    ZamPdfDoc* doc = NULL;
    ZamTagList* tags;
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: pages FILE.pdf [OUT]\n");
        return 1;
    }
    ZamIFSetup(&version, (ZamDriverFn*)&pdf);
    if (version != ZAMPDF_INTERFACE_VERSION) {
        fprintf(stderr, "pages: driver interface %d, expected %d\n", version, ZAMPDF_INTERFACE_VERSION);
        return 2;
    }
    if ((result = pdf.New(&doc)) < 0) {
        fprintf(stderr, "pages: no document handle (%d)\n", result);
        return 2;
    }
    /* Open the named file for reading only: no create flag, no write access. */
    tags = pdf.DocTags(doc);
    TagSetValues(TagListFind(tags, ZAMPDF_TAG_FILE_NAME), 0, ZAM_ASCII, 0, argv[1]);
    TagSetValue(TagListFind(tags, ZAMPDF_TAG_OPEN_FLAGS), ZAMPDF_IO_READ | ZAMPDF_IO_SHARE_READ);
    if ((result = pdf.DocOpen(doc)) < 0) {
        fprintf(stderr, "pages: cannot open %s (%d)\n", argv[1], result);
        pdf.Free(doc);
        return 2;
    }
    for (i = 0; i < 6; ++i) {
        char text[256] = "";
        TagGetValues(TagListFind(tags, kInfoTags[i]), 0, ZAM_ASCII, (int32_t)sizeof text, text);
        if (text[0]) printf("%s: %s\n", kInfo[i], text);
    }
    pages = pdf.DocPageCount(doc);
    printf("pages: %d\n", pages);
    /* A page the driver cannot read (an image it does not support) is named; the others follow. */
    for (number = 1; number <= pages; ++number) {
        ZamPdfPage* page = NULL;
        ZamTagList* list;
        int32_t opened = pdf.PageOpen(doc, &page, number, 0);
        if (opened < 0) {
            fprintf(stderr, "pages: cannot open page %d (%d)\n", number, opened);
            result = opened;
            continue;
        }
        printf("page %d:\n", number);
        list = pdf.PageTags(page);
        for (i = 0; i < TagListCount(list); ++i) PrintTag(page, TagListAt(list, i));
        if (number == 1 && argc == 3) {
            FILE* out = fopen(argv[2], "wb");
            long copied = out ? CopyImage(doc, page, out) : ZAMPDF_ERR_CREATE;
            if (out && fclose(out) != 0 && copied >= 0) copied = ZAMPDF_ERR_WRITE;
            if (copied < 0) {
                fprintf(stderr, "pages: cannot copy page 1 to %s (%ld)\n", argv[2], copied);
                result = (int32_t)copied;
            } else {
                printf("  %ld image bytes written to %s\n", copied, argv[2]);
            }
        }
        pdf.PageClose(page);
    }
    pdf.Free(doc);
    return result < 0 ? 2 : 0;
}
