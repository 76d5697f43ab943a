// Fuzzes the command-line tool's JPEG reader: the marker walk up to the first scan (from memory
// and from a file, which must agree), the EXIF IFD0 reader, and the page a JPEG file gives.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/tool_file.h"
#include "tools/zampdf/inputs/Jpeg.h"

namespace {

void CheckExif(const zampdf::ExifInfo& exif) {
    if (exif.orientation < 0 || exif.orientation > 8) toolfile::Fail("EXIF orientation outside 0 to 8");
    if (!(exif.xResolution >= 0) || !(exif.yResolution >= 0)) toolfile::Fail("a negative or NaN EXIF resolution");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The same bytes as an EXIF block on their own.
    CheckExif(zampdf::ParseExif(data, size));

    zampdf::MemoryReader reader(data, size);
    zampdf::JpegInfo info;
    zampdf::Status status = zampdf::ParseJpegHeader(reader, &info);
    if (status.ok()) {
        if (info.width > 65535 || info.height > 65535 || info.components < 0 || info.components > 255)
            toolfile::Fail("frame values outside their fields");
        if (info.frameMarker < 0xC0 || info.frameMarker > 0xCF) toolfile::Fail("a frame marker outside C0 to CF");
        CheckExif(info.exifInfo);
        zampdf::PageTags tags;
        if (zampdf::JpegPageTags(info, &tags).ok()) toolfile::CheckTags(tags);
        bool anisotropic = false;
        int dpi = zampdf::JpegResolution(info, &anisotropic);
        if (dpi < 0 || dpi > 65535) toolfile::Fail("resolution outside 0 to 65535");
    } else if (status.message().empty()) {
        toolfile::Fail("a failure without a message");
    }

    // The file the tool reads: the same verdict and tags, and the whole file as the page's data.
    const std::string& path = toolfile::Write(data, size);
    zampdf::PageList pages;
    std::vector<std::string> warnings;
    zampdf::Status probed = zampdf::ProbeJpeg(path, &pages, &warnings);
    zampdf::PageTags tags;
    const bool carried = status.ok() && zampdf::JpegPageTags(info, &tags).ok();
    if (probed.ok() != carried) toolfile::Fail("the file reader and the memory reader disagree");
    if (probed.ok()) {
        if (pages.size() != 1) toolfile::Fail("a JPEG file is not one page");
        const zampdf::PageTags& got = pages[0]->tags();
        if (got.width != tags.width || got.height != tags.height || got.samplesPerPixel != tags.samplesPerPixel ||
            got.photometric != tags.photometric || got.orientation != tags.orientation ||
            got.resolution != tags.resolution)
            toolfile::Fail("the file reader and the memory reader give different tags");
        toolfile::RunPages(pages, data, size);
        zampdf::MemorySink sink;
        if (!pages[0]->stream(sink).ok() || sink.bytes.size() != size || std::memcmp(sink.bytes.data(), data, size) != 0)
            toolfile::Fail("the page's data is not the whole file");
    } else if (!pages.empty()) {
        toolfile::Fail("a refused file gives pages");
    }
    return 0;
}
