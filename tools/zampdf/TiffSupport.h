// libtiff's messages: errors are kept for the tool's own message, warnings are dropped.
#pragma once

#include <string>

namespace zampdf {

void InstallTiffHandlers();
// The text of the last libtiff error of this thread, cleared by the call; fallback when libtiff
// gave none.
std::string TakeTiffError(const char* fallback = "libtiff gives no reason");

}  // namespace zampdf
