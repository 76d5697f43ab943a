// The tool's messages on stderr: one line each, "zampdf: " and the text.
#pragma once

#include <string>

#include "CommandLine.h"
#include "tools/zampdf/pages/Status.h"

namespace zampdf {

void Message(const std::string& text);

// Prints the status's message; the exit code for it: kExitBusy for a file another program is
// writing, kExitDriver for another driver error, else kExitUsage.
int Report(const Status& status);

}  // namespace zampdf
