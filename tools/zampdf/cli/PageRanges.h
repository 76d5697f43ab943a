// Page lists as qpdf writes them: "1-3,7,9-z". A page is a number from 1, "z" the last page or
// "rN" the N-th page from the end (r1 = z); a range "A-B" runs from A to B, downwards when B
// comes first. Every page is checked against the page count before anything is done.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/zampdf/pages/Status.h"

namespace zampdf {

// The pages of the list, in the order given, each once (a page named again is an error).
Status ParsePageList(const std::string& text, int32_t pageCount, std::vector<int32_t>* pages);

// One page: a number, "z" or "rN", from 1 to largest (pageCount, or pageCount + 1 where a page
// number may name the end of the document).
Status ParsePageNumber(const std::string& text, int32_t pageCount, int32_t largest, int32_t* page);

}  // namespace zampdf
