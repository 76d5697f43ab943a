#include "driver/DocumentHandle.h"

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
    return ArrayTagLastIndex(imageMode == 2 ? document->imageList : document->pageList);
}
