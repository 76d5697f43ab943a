// zampdf create OUT.pdf INPUT...: one page per image, in order.
#pragma once

#include <string>
#include <vector>

#include "tools/zampdf/cli/CommandLine.h"
#include "tools/zampdf/driver/Driver.h"

namespace zampdf {

struct CreateOptions {
    std::string output;               // "-": standard output
    std::vector<std::string> inputs;  // "-": standard input
    DocumentInfo info;
    int dpi = 300;  // for inputs that give no resolution
    bool quiet = false;
    bool verbose = false;
    bool force = false;  // replace an existing output that is not a PDF file
    bool verify = true;  // check passed-through data before writing it
};

// The options of a parsed create command line.
CreateOptions ReadCreateOptions(const Arguments& arguments);

int RunCreate(const CreateOptions& options);

}  // namespace zampdf
