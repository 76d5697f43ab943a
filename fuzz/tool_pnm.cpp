// Fuzzes the command-line tool's Netpbm reader: the header parser over memory, then the file as
// `zampdf create` reads it, with its rows (plain and raw) checked and encoded.
#include <cstddef>
#include <cstdint>

#include "fuzz/tool_file.h"
#include "tools/zampdf/inputs/Pnm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zampdf::PnmHeader header;
    zampdf::Status status = zampdf::ParsePnmHeader(data, size, &header);
    if (status.ok()) {
        if (header.format < 1 || header.format > 6) toolfile::Fail("a format outside P1 to P6");
        if (header.dataOffset > size) toolfile::Fail("the raster starts past the input");
        if (header.width == 0 || header.height == 0 || header.maxValue == 0 || header.maxValue > 65535)
            toolfile::Fail("a header value outside its range");
        zampdf::SampleLayout layout = zampdf::PnmLayout(header);
        if (layout.bits != 1 && layout.bits != 8 && layout.bits != 16) toolfile::Fail("a sample size PNM has not");
    } else if (status.message().empty()) {
        toolfile::Fail("a failure without a message");
    }

    // The reader looks at the first 64 KiB for the header, as much as a fuzz input holds.
    const std::string& path = toolfile::Write(data, size);
    zampdf::PageList pages;
    zampdf::Status probed = zampdf::ProbePnm(path, &pages);
    if (probed.ok()) {
        if (!status.ok()) toolfile::Fail("the file reader accepts a header the parser refuses");
        if (pages.empty()) toolfile::Fail("an accepted PNM file without pages");
        if (pages[0]->tags().width != static_cast<int32_t>(header.width) ||
            pages[0]->tags().height != static_cast<int32_t>(header.height))
            toolfile::Fail("the page's size is not the header's");
        toolfile::RunPages(pages, data, size);
    }
    return 0;
}
