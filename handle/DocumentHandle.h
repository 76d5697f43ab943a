// The document handle: its creation and release, and the helpers on it that the reader, the
// writer and the exports share.
#pragma once

#include <cstdint>
#include <string>

#include "handle/ZamPdfDoc.h"

// The value of a document tag, or fallback when the tag is missing or unreadable.
int32_t DocumentTagValue(ZamPdfDoc* document, int32_t id, int32_t fallback);

// Sets the document's error text tag (ZAMPDF_TAG_ERROR_TEXT) to text, making the tag when it is
// missing (not for an empty text); a failure to make it loses only the words.
void PublishErrorText(ZamPdfDoc* document, const std::string& text);

// Element count of an array tag minus 1 (element 0 is never used); 0 for a missing tag.
int32_t ArrayTagLastIndex(ZamTag* tag);

// Pages of the document: images when the image mode (ZAMPDF_TAG_IMAGE_MODE) is 2 (those the
// pages draw once they are counted, those the pages list before), page objects otherwise.
int32_t DocumentPageCount(ZamPdfDoc* document);
// Drops the counts of the images each page draws (the pages moved, were deleted, or the
// document closes); they are counted again when asked for.
void ForgetDrawnCounts(ZamPdfDoc* document);

// A new handle over the tag list (not owned), with its object model, page tables, default I/O
// table and document tags. 0 or a negative error; nothing is left allocated on an error.
int32_t CreateDocument(ZamPdfDoc** out, ZamTagList* tags);

// The tag list of a handle made by ZamPdfNew: file name, format, the two I/O arguments, open
// flags and byte order, with their default values.
int32_t CreateOwnTagList(ZamTagList** out);

// Frees the handle and what it holds; also undoes a half-built handle. The file is not touched.
void ReleaseDocument(ZamPdfDoc* document);

// Before the first change of an existing file whose last update was cut off (ignoredBytes): the
// bytes of that update are cut away, so that the edit appends where the document ends. Where the
// I/O table cannot cut a file (a host's own table), they stay, unreferenced, and the edit appends
// behind them. 0 or the I/O layer's error.
int32_t CutIgnoredBytes(ZamPdfDoc* document);
