// Element operations on the document's page arrays (LONG array tags indexed from 1).
#pragma once

#include <cstdint>

#include "zampdf.h"

// Element count of the array tag (its last index plus 1); 0 when it cannot be read.
int32_t ArrayCount(ZamTag* tag);

// Inserts value at index k, moving the elements from k on up by one; k may be the element count
// (appending). The elements move only once the array has grown, so a failure changes nothing.
int32_t ArrayInsertElement(ZamTag* tag, int32_t k, int32_t value);

// Removes element k, moving the later ones down, without any allocation.
int32_t ArrayRemoveElement(ZamTag* tag, int32_t k);
