/* Writes a one-page PDF, an 8 x 8 gray gradient in Flate data, through the driver's table and the
 * tag library: enough to show that the installed headers, libraries and run-time lookups work. */
#include <stdio.h>
#include <string.h>

#include <zampdf.h>

static int32_t SetLong(ZamTagList* list, int32_t id, int32_t value) {
    ZamTag* tag = TagListFind(list, id);
    if (!tag) {
        int32_t result;
        tag = TagCreate(id, ZAM_LONG, 0);
        if (!tag) return ZAMTAG_ERR_MEMORY;
        if ((result = TagListAdd(list, tag)) < 0) {
            TagDestroy(tag);
            return result;
        }
    }
    return TagSetValue(tag, value);
}

/* A zlib stream of one stored deflate block (RFC 1950, 1951) holding the 64 samples. */
static size_t Deflated(unsigned char* out) {
    uint32_t a = 1, b = 0;
    size_t n = 0;
    int i;
    out[n++] = 0x78;
    out[n++] = 0x01;
    out[n++] = 0x01; /* final block, stored */
    out[n++] = 64;
    out[n++] = 0;
    out[n++] = (unsigned char)~64;
    out[n++] = 0xFF;
    for (i = 0; i < 64; ++i) {
        unsigned char sample = (unsigned char)(i * 4);
        out[n++] = sample;
        a = (a + sample) % 65521;
        b = (b + a) % 65521;
    }
    out[n++] = (unsigned char)(b >> 8);
    out[n++] = (unsigned char)b;
    out[n++] = (unsigned char)(a >> 8);
    out[n++] = (unsigned char)a;
    return n;
}

int main(int argc, char** argv) {
    ZamPdfFunctions pdf;
    ZamPdfDoc* doc = NULL;
    ZamPdfPage* page = NULL;
    ZamTagList* tags;
    unsigned char data[128];
    int32_t version = 0, result, length, closed;
    if (argc != 2) {
        fprintf(stderr, "usage: consumer OUT.pdf\n");
        return 1;
    }
    ZamIFSetup(&version, (ZamDriverFn*)&pdf);
    if (version != ZAMPDF_INTERFACE_VERSION || (result = pdf.New(&doc)) < 0) {
        fprintf(stderr, "consumer: no driver (interface %d)\n", version);
        return 2;
    }
    tags = pdf.DocTags(doc);
    result = TagSetValues(TagListFind(tags, ZAMPDF_TAG_FILE_NAME), 0, ZAM_ASCII, 0, argv[1]);
    if (result >= 0)
        result = SetLong(tags, ZAMPDF_TAG_OPEN_FLAGS, ZAMPDF_OPEN_CREATE | ZAMPDF_OPEN_NO_EXISTING | ZAMPDF_IO_READ_WRITE);
    if (result >= 0) result = pdf.DocOpen(doc);
    if (result >= 0) result = pdf.PageOpen(doc, &page, 1, ZAMPDF_PAGE_INSERT);
    if (result >= 0) {
        ZamTagList* list = pdf.PageTags(page);
        result = SetLong(list, ZAMPDF_TAG_WIDTH, 8);
        if (result >= 0) result = SetLong(list, ZAMPDF_TAG_HEIGHT, 8);
        if (result >= 0) result = SetLong(list, ZAMPDF_TAG_BITS_PER_SAMPLE, 8);
        if (result >= 0) result = SetLong(list, ZAMPDF_TAG_COMPRESSION, ZAMPDF_COMPRESSION_FLATE);
        if (result >= 0) result = TagSetValue(TagListFind(list, ZAMPDF_TAG_PHOTOMETRIC), 1);
        length = (int32_t)Deflated(data);
        if (result >= 0 && pdf.PageWrite(page, data, length) != length) result = pdf.Error(doc);
        closed = pdf.PageClose(page);
        if (closed < 0 && result >= 0) result = closed;
    }
    closed = pdf.DocClose(doc);
    if (closed < 0 && result >= 0) result = closed;
    pdf.Free(doc);
    if (result < 0) {
        fprintf(stderr, "consumer: cannot write %s (%d)\n", argv[1], result);
        return 2;
    }
    printf("consumer: wrote %s\n", argv[1]);
    return 0;
}
