// libtiff's messages: errors are kept for the tool's own message, warnings are dropped.
#pragma once

#include <tiffio.h>

#include <string>

namespace zampdf {

// A TIFF file opened for reading (memory mapping off), with libtiff's single allocations bounded
// by the working memory a page may use: sizes read from the file's tags cannot make libtiff
// allocate more. Null with the reason in TakeTiffError on failure.
TIFF* OpenTiffForReading(const std::string& path);

void InstallTiffHandlers();
// The text of the last libtiff error of this thread, cleared by the call; fallback when libtiff
// gave none.
std::string TakeTiffError(const char* fallback = "libtiff gives no reason");

}  // namespace zampdf
