/* zamtiffn.h - the host toolkit's tag-list library.
 *
 * A tag has a numeric id, a TIFF field type and an array of elements. Tag lists own the tags
 * added to them. Every operation checks its handle, index and field type: a bad argument gives a
 * negative result and never a read or write outside the tag's elements.
 *
 * Element layout in the buffers of TagGetValues and TagSetValues, by field type:
 *   ZAM_ASCII     1 byte per element (the text, NUL-terminated on output)
 *   ZAM_SHORT     uint16_t per element
 *   ZAM_LONG      int32_t per element
 *   ZAM_RATIONAL  two uint32_t per element (numerator, denominator)
 * TagSetValue and TagGetValue pass element 0 in a 32-bit slot whatever the type (a RATIONAL's
 * numerator; its denominator becomes 1 on TagSetValue).
 */
#ifndef ZAMTIFFN_H
#define ZAMTIFFN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(ZAMTIFFN_BUILD)
#define ZAMTIFFN_API __attribute__((visibility("default")))
#else
#define ZAMTIFFN_API
#endif

typedef struct ZamTagList ZamTagList;
typedef struct ZamTag ZamTag;

enum {
    ZAM_ASCII = 2,
    ZAM_SHORT = 3,
    ZAM_LONG = 4,
    ZAM_RATIONAL = 5
};

/* Results of the tag library. */
enum {
    ZAMTAG_OK = 0,
    ZAMTAG_ERR_MEMORY = -4500,
    ZAMTAG_ERR_PARAM = -4501
};

/* Tag flag set by the host on a tag whose values lie in the document's file (read through
 * ZamPdfPageGetData). */
enum { ZAMTAG_FLAG_IN_FILE = 8 };

ZAMTIFFN_API int32_t TagListCreate(ZamTagList** list);
ZAMTIFFN_API int32_t TagListDestroy(ZamTagList* list);
ZAMTIFFN_API ZamTag* TagCreate(int32_t id, int32_t type, int32_t count);
ZAMTIFFN_API int32_t TagListAdd(ZamTagList* list, ZamTag* tag);
ZAMTIFFN_API ZamTag* TagListFind(ZamTagList* list, int32_t id);
ZAMTIFFN_API int32_t TagDestroy(ZamTag* tag);
ZAMTIFFN_API int32_t TagSetValue(ZamTag* tag, int32_t value);
ZAMTIFFN_API int32_t TagGetValue(ZamTag* tag, int32_t* value);
ZAMTIFFN_API int32_t TagGetValues(ZamTag* tag, int32_t first, int32_t type, int32_t count, void* values);
ZAMTIFFN_API int32_t TagSetValues(ZamTag* tag, int32_t first, int32_t type, int32_t count, const void* values);
ZAMTIFFN_API int32_t TagGetCount(ZamTag* tag, int32_t* count);
ZAMTIFFN_API int32_t TagSetCount(ZamTag* tag, int32_t count);
ZAMTIFFN_API int32_t TagGetFlags(ZamTag* tag, int32_t* flags);

/* The operation without a name in the host's table. Here it counts how often the tag was
 * touched; drivers rely on no result or effect of it. */
ZAMTIFFN_API int32_t TagTouch(ZamTag* tag);

/* Host side: the host marks tags, for instance ZAMTAG_FLAG_IN_FILE. */
ZAMTIFFN_API int32_t TagSetFlags(ZamTag* tag, int32_t flags);
/* Host side: the id and field type of a tag; the number of tags in a list and the k-th (from 0). */
ZAMTIFFN_API int32_t TagGetId(ZamTag* tag, int32_t* id, int32_t* type);
ZAMTIFFN_API int32_t TagListCount(ZamTagList* list);
ZAMTIFFN_API ZamTag* TagListAt(ZamTagList* list, int32_t index);
ZAMTIFFN_API int32_t TagTouchCount(ZamTag* tag);

/* Format catalogue: a driver's static table of the pixel types and compressions it writes,
 * walked by the host. Where pointers are 32-bit each field is the 32-bit word of the host's
 * layout (a pixel-type entry 144 bytes, the table 2336); elsewhere pointers take their native
 * width and the values and their order stay. */
#define ZAM_FORMAT_MAX_PIXEL_TYPES 16
#define ZAM_FORMAT_MAX_COMPRESSIONS 16
/* Size of the name buffers the host hands to FormatTableName. */
#define ZAM_FORMAT_NAME_SIZE 256

typedef struct ZamFormatCompression {
    const char* name;
    int32_t code; /* compression tag (259) value */
} ZamFormatCompression;

typedef struct ZamFormatPixelType {
    int32_t one; /* 1 */
    const char* name;
    int32_t code;
    int32_t compressionCount; /* at most ZAM_FORMAT_MAX_COMPRESSIONS */
    ZamFormatCompression compressions[ZAM_FORMAT_MAX_COMPRESSIONS];
} ZamFormatPixelType;

typedef struct ZamFormatTable {
    uint16_t one;    /* 1 */
    uint16_t marker; /* 0xFFFF */
    int32_t value21; /* 21 */
    const char* name; /* the format's name, followed by a second text: its file pattern */
    int32_t format;  /* the driver's format value */
    int32_t value1;  /* 1 */
    int32_t value113; /* 113 */
    int32_t pixelTypeCount; /* entries in use, at most ZAM_FORMAT_MAX_PIXEL_TYPES */
    ZamFormatPixelType pixelTypes[ZAM_FORMAT_MAX_PIXEL_TYPES];
    int32_t end; /* -1 */
} ZamFormatTable;

/* The defaults callback of a driver: entry is the host's record of a choice (32-bit words 5
 * and 6 are the pixel-type and compression codes); out receives a count and that many (tag id,
 * value) pairs, at most ZAM_FORMAT_MAX_DEFAULT_TAGS. */
#define ZAM_FORMAT_MAX_DEFAULT_TAGS 32
typedef int32_t (*ZamTagDefaultsFn)(const int32_t* entry, int32_t unused, int32_t* out);

/* The walk of a table (the stand-in's meaning of the host arguments):
 * FormatTableCount: a = 0 the number of pixel types; a = k >= 1 the number of compressions of
 *   pixel type k. The count is stored in *count and returned; a negative result for a bad
 *   argument or table.
 * FormatTableName: a = 0 the format's name and value; a = k, b = 0 pixel type k's name and
 *   code; a = k, b = j, c = 0 its j-th compression's name and code; c = i >= 1 the i-th default
 *   tag of that choice from the defaults callback: its id in decimal as the name, its value.
 *   Names are cut to fit ZAM_FORMAT_NAME_SIZE bytes. 0, or a negative result past the last
 *   entry or for a bad argument. Counting starts at 1 for k, j and i. */
ZAMTIFFN_API int32_t FormatTableCount(int32_t a, int32_t b, uint16_t* count, int32_t fixed, const void* table);
ZAMTIFFN_API int32_t FormatTableName(int32_t a, int32_t b, int32_t c, char* name, int32_t* value, int32_t fixed,
                                     const void* table, ZamTagDefaultsFn defaults);

/* Test hook of the stand-in library: the n-th allocation from now fails (0 turns it off). */
ZAMTIFFN_API void TagTestFailAllocation(int32_t n);
/* Number of tag lists and tags alive. */
ZAMTIFFN_API int32_t TagTestLiveObjects(void);

#ifdef __cplusplus
}
#endif

#endif
