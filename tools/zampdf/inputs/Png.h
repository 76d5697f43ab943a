// PNG files through libpng: rows decoded one at a time (an interlaced file is decoded whole, as
// Adam7 gives its rows only at the end), then converted and encoded again.
#pragma once

#include <string>
#include <vector>

#include "tools/zampdf/pages/Image.h"

namespace zampdf {

// Warnings (an ICC profile that is not carried) are added when warnings is given.
Status ProbePng(const std::string& path, PageList* pages, std::vector<std::string>* warnings = nullptr);

}  // namespace zampdf
