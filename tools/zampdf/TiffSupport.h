// libtiff's messages: errors are kept for the tool's own message, warnings are dropped.
#pragma once

#include <string>

namespace zampdf {

void InstallTiffHandlers();
// The last libtiff error of this thread, cleared by the call; "unknown error" when none.
std::string TakeTiffError();

}  // namespace zampdf
