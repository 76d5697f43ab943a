// The host's tag-list library: tag lists own their tags; a tag holds an array of elements of its
// field type. Every entry point checks handles, indexes and types before touching memory.
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "zamtiffn.h"

struct ZamTag {
    int32_t id;
    int32_t type;
    int32_t flags;
    int32_t touches;
    ZamTagList* owner;
    std::vector<uint32_t> words;  // elementWords(type) words per element
};

struct ZamTagList {
    std::vector<ZamTag*> tags;
};

namespace {

int32_t g_failAllocation = 0;
int32_t g_liveObjects = 0;

bool AllocationFails() { return g_failAllocation > 0 && --g_failAllocation == 0; }

bool ValidType(int32_t type) { return type >= ZAM_ASCII && type <= ZAM_RATIONAL; }

// Every element is stored in 32-bit words: one for ASCII, SHORT and LONG, two for RATIONAL.
size_t ElementWords(int32_t type) { return type == ZAM_RATIONAL ? 2 : 1; }

int32_t ElementCount(const ZamTag* tag) { return static_cast<int32_t>(tag->words.size() / ElementWords(tag->type)); }

// Grows or shrinks to count elements; false when memory runs out.
bool Resize(ZamTag* tag, int32_t count) {
    if (count < 0) return false;
    if (count > ElementCount(tag) && AllocationFails()) return false;
    try {
        tag->words.resize(static_cast<size_t>(count) * ElementWords(tag->type), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

struct VersionRecordBlock {
    uint32_t size;
    uint16_t language;
    uint16_t codePage;
    char texts[96];
};

// The library's version information, read by the driver from the loaded library. Tests build
// copies of the library that tell other versions.
#ifndef ZAMTIFFN_FILE_VERSION
#define ZAMTIFFN_FILE_VERSION "51.180"
#endif
ZAMTIFFN_API extern const VersionRecordBlock ZamVersionRecord;
const VersionRecordBlock ZamVersionRecord = {sizeof(ZamVersionRecord), 0x0409, 0x04b0,
                      "FileVersion=" ZAMTIFFN_FILE_VERSION "\0ProductName=Zamkit tag library\0"};

int32_t TagListCreate(ZamTagList** list) {
    if (!list) return ZAMTAG_ERR_PARAM;
    *list = nullptr;
    if (AllocationFails()) return ZAMTAG_ERR_MEMORY;
    *list = new (std::nothrow) ZamTagList();
    if (!*list) return ZAMTAG_ERR_MEMORY;
    ++g_liveObjects;
    return 0;
}

int32_t TagListDestroy(ZamTagList* list) {
    if (!list) return ZAMTAG_ERR_PARAM;
    for (ZamTag* tag : list->tags) {
        delete tag;
        --g_liveObjects;
    }
    delete list;
    --g_liveObjects;
    return 0;
}

ZamTag* TagCreate(int32_t id, int32_t type, int32_t count) {
    if (!ValidType(type) || count < 0) return nullptr;
    if (AllocationFails()) return nullptr;
    auto* tag = new (std::nothrow) ZamTag();
    if (!tag) return nullptr;
    tag->id = id;
    tag->type = type;
    if (!Resize(tag, count > 0 ? count : 1)) {
        delete tag;
        return nullptr;
    }
    ++g_liveObjects;
    return tag;
}

int32_t TagListAdd(ZamTagList* list, ZamTag* tag) {
    if (!list || !tag || tag->owner) return ZAMTAG_ERR_PARAM;
    if (AllocationFails()) return ZAMTAG_ERR_MEMORY;
    try {
        list->tags.push_back(tag);
    } catch (const std::bad_alloc&) {
        return ZAMTAG_ERR_MEMORY;
    }
    tag->owner = list;
    return 0;
}

ZamTag* TagListFind(ZamTagList* list, int32_t id) {
    if (!list) return nullptr;
    for (ZamTag* tag : list->tags)
        if (tag->id == id) return tag;
    return nullptr;
}

int32_t TagDestroy(ZamTag* tag) {
    if (!tag || tag->owner) return ZAMTAG_ERR_PARAM;
    delete tag;
    --g_liveObjects;
    return 0;
}

int32_t TagSetValue(ZamTag* tag, int32_t value) {
    if (!tag) return ZAMTAG_ERR_PARAM;
    tag->words[0] = static_cast<uint32_t>(tag->type == ZAM_SHORT ? (value & 0xFFFF) : value);
    if (tag->type == ZAM_RATIONAL) tag->words[1] = 1;
    return 0;
}

int32_t TagGetValue(ZamTag* tag, int32_t* value) {
    if (!tag || !value) return ZAMTAG_ERR_PARAM;
    *value = static_cast<int32_t>(tag->words[0]);
    return 0;
}

int32_t TagGetValues(ZamTag* tag, int32_t first, int32_t type, int32_t count, void* values) {
    if (!tag || !values || type != tag->type || first < 0 || count < 0) return ZAMTAG_ERR_PARAM;
    int32_t elements = ElementCount(tag);
    if (type == ZAM_ASCII) {
        // The count is the size of the buffer: the text from first, cut to fit, NUL-terminated.
        if (count == 0 || first > elements) return ZAMTAG_ERR_PARAM;
        auto* out = static_cast<char*>(values);
        int32_t n = 0;
        for (int32_t i = first; i < elements && n < count - 1; ++i) {
            char c = static_cast<char>(tag->words[i]);
            if (c == '\0') break;
            out[n++] = c;
        }
        out[n] = '\0';
        return 0;
    }
    if (count > elements - first) return ZAMTAG_ERR_PARAM;
    for (int32_t i = 0; i < count; ++i) {
        size_t at = static_cast<size_t>(first + i) * ElementWords(type);
        switch (type) {
        case ZAM_SHORT: static_cast<uint16_t*>(values)[i] = static_cast<uint16_t>(tag->words[at]); break;
        case ZAM_LONG: static_cast<int32_t*>(values)[i] = static_cast<int32_t>(tag->words[at]); break;
        default:
            static_cast<uint32_t*>(values)[2 * i] = tag->words[at];
            static_cast<uint32_t*>(values)[2 * i + 1] = tag->words[at + 1];
            break;
        }
    }
    return 0;
}

int32_t TagSetValues(ZamTag* tag, int32_t first, int32_t type, int32_t count, const void* values) {
    if (!tag || !values || type != tag->type || first < 0 || count < 0) return ZAMTAG_ERR_PARAM;
    if (type == ZAM_ASCII && count == 0) {
        // A whole NUL-terminated text, its terminator included, replaces what lies from first on.
        const char* text = static_cast<const char*>(values);
        size_t length = std::strlen(text);
        if (length >= static_cast<size_t>(INT32_MAX - first)) return ZAMTAG_ERR_PARAM;
        int32_t total = first + static_cast<int32_t>(length) + 1;
        if (first > ElementCount(tag)) return ZAMTAG_ERR_PARAM;
        if (!Resize(tag, total)) return ZAMTAG_ERR_MEMORY;
        for (size_t i = 0; i <= length; ++i) tag->words[first + i] = static_cast<unsigned char>(text[i]);
        return 0;
    }
    if (count > INT32_MAX - first) return ZAMTAG_ERR_PARAM;
    int32_t end = first + count;
    if (end > ElementCount(tag) && !Resize(tag, end)) return ZAMTAG_ERR_MEMORY;
    for (int32_t i = 0; i < count; ++i) {
        size_t at = static_cast<size_t>(first + i) * ElementWords(type);
        switch (type) {
        case ZAM_ASCII: tag->words[at] = static_cast<const unsigned char*>(values)[i]; break;
        case ZAM_SHORT: tag->words[at] = static_cast<const uint16_t*>(values)[i]; break;
        case ZAM_LONG: tag->words[at] = static_cast<uint32_t>(static_cast<const int32_t*>(values)[i]); break;
        default:
            tag->words[at] = static_cast<const uint32_t*>(values)[2 * i];
            tag->words[at + 1] = static_cast<const uint32_t*>(values)[2 * i + 1];
            break;
        }
    }
    return 0;
}

int32_t TagGetCount(ZamTag* tag, int32_t* count) {
    if (!tag || !count) return ZAMTAG_ERR_PARAM;
    *count = ElementCount(tag);
    return 0;
}

int32_t TagSetCount(ZamTag* tag, int32_t count) {
    // A tag always keeps at least one element, so that element 0 can be read and set.
    if (!tag || count < 0) return ZAMTAG_ERR_PARAM;
    return Resize(tag, count > 0 ? count : 1) ? 0 : ZAMTAG_ERR_MEMORY;
}

int32_t TagGetFlags(ZamTag* tag, int32_t* flags) {
    if (!tag || !flags) return ZAMTAG_ERR_PARAM;
    *flags = tag->flags;
    return 0;
}

int32_t TagSetFlags(ZamTag* tag, int32_t flags) {
    if (!tag) return ZAMTAG_ERR_PARAM;
    tag->flags = flags;
    return 0;
}

int32_t TagTouch(ZamTag* tag) {
    if (!tag) return ZAMTAG_ERR_PARAM;
    ++tag->touches;
    return 0;
}

int32_t TagTouchCount(ZamTag* tag) { return tag ? tag->touches : ZAMTAG_ERR_PARAM; }

int32_t TagGetId(ZamTag* tag, int32_t* id, int32_t* type) {
    if (!tag) return ZAMTAG_ERR_PARAM;
    if (id) *id = tag->id;
    if (type) *type = tag->type;
    return 0;
}

int32_t TagListCount(ZamTagList* list) { return list ? static_cast<int32_t>(list->tags.size()) : ZAMTAG_ERR_PARAM; }

ZamTag* TagListAt(ZamTagList* list, int32_t index) {
    if (!list || index < 0 || static_cast<size_t>(index) >= list->tags.size()) return nullptr;
    return list->tags[index];
}

void TagTestFailAllocation(int32_t n) { g_failAllocation = n; }

int32_t TagTestLiveObjects(void) { return g_liveObjects; }

}  // extern "C"
