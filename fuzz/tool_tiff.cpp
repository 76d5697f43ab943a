// Fuzzes the command-line tool's TIFF reader (libtiff underneath): every directory as a page,
// strips passed through or decoded (strips, tiles, separate planes) and encoded again; and the
// fax code scanner that checks passed-through CCITT strips, on the bytes themselves in each coding.
#include <cstddef>
#include <cstdint>

#include "fuzz/tool_file.h"
#include "tools/zampdf/checks/CcittCheck.h"
#include "tools/zampdf/inputs/Tiff.h"

namespace {

// Width and height from the first three bytes, the rest as fax data.
void ScanAsFaxData(const uint8_t* data, size_t size) {
    if (size < 3) return;
    const uint32_t width = 1 + (static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8) % 4096;
    const uint32_t height = 1 + data[2] % 64;
    static zampdf::CcittChecker checker;
    for (zampdf::CcittCoding coding : {zampdf::CcittCoding::kGroup3OneD, zampdf::CcittCoding::kGroup3TwoD,
                                       zampdf::CcittCoding::kGroup4}) {
        const zampdf::CcittCheckResult result = checker.check(data + 3, size - 3, width, height, coding);
        if (result.ok() && result.bits > static_cast<uint64_t>(size - 3) * 8) toolfile::Fail("fax rows past the data");
        if (!result.ok() && result.row >= height) toolfile::Fail("a fax fault past the last row");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ScanAsFaxData(data, size);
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
