// Fuzzes the command-line tool's TIFF reader (libtiff underneath): every directory as a page,
// strips passed through or decoded (strips, tiles, separate planes) and encoded again.
#include <cstddef>
#include <cstdint>

#include "fuzz/tool_file.h"
#include "tools/zampdf/Tiff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = toolfile::Write(data, size);
    zampdf::PageList pages;
    std::vector<std::string> warnings;
    zampdf::Status status = zampdf::ProbeTiff(path, &pages, &warnings);
    if (status.ok()) {
        if (pages.empty()) toolfile::Fail("an accepted TIFF file without pages");
        toolfile::RunPages(pages, data, size);
    } else if (!pages.empty() || status.message().empty()) {
        toolfile::Fail("a refused file gives pages or no reason");
    }
    return 0;
}
