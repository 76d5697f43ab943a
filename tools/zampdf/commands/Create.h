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
    bool sync = true;    // the file and its folder entry reach the disk before success is told
};

// --pdfa LEVEL: "1b" or "2b".
bool CheckPdfa(const std::string& value, std::string* error);
// The PDF/A part of a checked --pdfa value; ZAMPDF_PDFA_NONE for "".
int32_t PdfaPartOf(const std::string& value);
// "PDF/A-1b" for the parts the driver writes, "PDF/A-N" for others, "not PDF/A" for none.
std::string PdfaName(int32_t part);
// Refuses a page that a document of the part cannot take: its LZW data, which no part of PDF/A
// permits and which is passed through, not encoded again.
Status CheckArchivalPage(const PageSource& page, int32_t part);

// The options of a parsed create command line.
CreateOptions ReadCreateOptions(const Arguments& arguments);

int RunCreate(const CreateOptions& options);

}  // namespace zampdf
