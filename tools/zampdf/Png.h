// PNG files through libpng: rows decoded one at a time (an interlaced file is decoded whole, as
// Adam7 gives its rows only at the end), then converted and encoded again.
#pragma once

#include <string>

#include "Image.h"

namespace zampdf {

Status ProbePng(const std::string& path, PageList* pages);

}  // namespace zampdf
