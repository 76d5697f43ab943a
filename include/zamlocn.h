/* zamlocn.h - the host toolkit's localisation library.
 *
 * A driver passes its English texts through these calls and shows what comes back: the
 * translation a message catalogue holds for the text, or the English text itself.
 *
 * Catalogue: the file "zamlocn.messages" in the folder of the library's own file, read once, on
 * first use. UTF-8 text, one entry a line: the English text, a tab, its translation. Lines that
 * are empty or begin with '#' are ignored, as are lines without a tab. In both texts "\n" stands
 * for a line feed, "\t" for a tab and "\\" for a backslash. A later entry for the same English
 * text replaces an earlier one. Without the file every text is its own translation.
 *
 * Texts placed in a caller's buffer are cut to size - 1 bytes and always NUL-terminated; nothing
 * is written past the buffer, and nothing at all when size is 0 or less.
 */
#ifndef ZAMLOCN_H
#define ZAMLOCN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(ZAMLOCN_BUILD)
#define ZAMLOCN_API __attribute__((visibility("default")))
#else
#define ZAMLOCN_API
#endif

/* Length in bytes of the localised form of the English text (its own length when the catalogue
 * has none); 0 for a null text. */
ZAMLOCN_API int32_t LocTextLength(const char* text);
/* The localised text into buffer of size bytes; the number of bytes stored before the NUL. */
ZAMLOCN_API int32_t LocTextGet(char* buffer, const char* text, int32_t size);
/* The catalogue's translation of the text, or null when it has none; *size (when given) becomes
 * the size to reserve for it, its NUL included, or 0. */
ZAMLOCN_API const void* LocTextFind(const char* text, int32_t* size);
/* Copies a translation found by LocTextFind into buffer of size bytes; the bytes stored before
 * the NUL. */
ZAMLOCN_API int32_t LocTextFetch(char* buffer, const void* found, int32_t size);

/* Test hook of the stand-in library: read the catalogue from path instead (null: no catalogue).
 * Translations found before are no longer valid. 0, or -1 when the file cannot be read. */
ZAMLOCN_API int32_t LocTestLoadCatalogue(const char* path);

#ifdef __cplusplus
}
#endif

#endif
