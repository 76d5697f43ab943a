// Helpers on the document handle shared across the driver.
#pragma once

#include <cstdint>

#include "driver/ZamPdfDoc.h"

// The value of a document tag, or fallback when the tag is missing or unreadable.
int32_t DocumentTagValue(ZamPdfDoc* document, int32_t id, int32_t fallback);

// Element count of an array tag minus 1 (element 0 is never used); 0 for a missing tag.
int32_t ArrayTagLastIndex(ZamTag* tag);

// Pages of the document: images when the image mode (tag 5840) is 2, page objects otherwise.
int32_t DocumentPageCount(ZamPdfDoc* document);
